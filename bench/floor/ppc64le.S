/* The floor for a run of any program on 64-bit POWER: it only exits, with
 * status 0, by the system call itself. No C library: nothing runs before it.
 * ELFv2: the system starts at the entry's code itself, where for an ELF
 * marked with no ABI version it reads a function descriptor there. */
	.abiversion 2
	.globl	_start
_start:
	li	3, 0
	li	0, 1		/* exit */
	sc
	.section .note.GNU-stack, "", %progbits
