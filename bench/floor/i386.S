/* The floor for a run of any program on 32-bit x86: it only exits, with
 * status 0, by the system call itself. No C library: nothing runs before it. */
	.globl	_start
_start:
	movl	$1, %eax	/* exit */
	xorl	%ebx, %ebx
	int	$0x80
	.section .note.GNU-stack, "", %progbits
