/* The floor for a run of any program on x86-64: it only exits, with status 0,
 * by the system call itself. No C library: nothing runs before it. */
	.globl	_start
_start:
	movl	$60, %eax	/* exit */
	xorl	%edi, %edi
	syscall
	.section .note.GNU-stack, "", %progbits
