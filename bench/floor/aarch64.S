/* The floor for a run of any program on arm64: it only exits, with status 0,
 * by the system call itself. No C library: nothing runs before it. */
	.globl	_start
_start:
	mov	x0, #0
	mov	x8, #93		/* exit */
	svc	#0
	.section .note.GNU-stack, "", %progbits
