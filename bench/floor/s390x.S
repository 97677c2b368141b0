/* The floor for a run of any program on s390x: it only exits, with status 0,
 * by the system call itself. No C library: nothing runs before it. */
	.globl	_start
_start:
	lghi	%r2, 0
	svc	1		/* exit */
	.section .note.GNU-stack, "", %progbits
