/* The floor for a run of any program on 32-bit ARM (EABI: armel, armhf): it
 * only exits, with status 0, by the system call itself. No C library: nothing
 * runs before it. */
	.globl	_start
_start:
	mov	r0, #0
	mov	r7, #1		/* exit */
	svc	#0
	.section .note.GNU-stack, "", %progbits
