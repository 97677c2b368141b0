/* The floor for a run of any program on 64-bit RISC-V: it only exits, with
 * status 0, by the system call itself. No C library: nothing runs before it. */
	.globl	_start
_start:
	li	a0, 0
	li	a7, 93		/* exit */
	ecall
	.section .note.GNU-stack, "", %progbits
