/* The floor for a run of any program on 64-bit POWER: it only exits, with
 * status 0, by the system call itself. No C library: nothing runs before it. */
	.globl	_start
_start:
	li	3, 0
	li	0, 1		/* exit */
	sc
	.section .note.GNU-stack, "", %progbits
