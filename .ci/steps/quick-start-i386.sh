#!/usr/bin/env bash
# The README's quick start in a fresh 32-bit Debian 12 root (i386), typed by
# root, with its tests run natively: only where this machine's kernel runs
# i386 programs, which a tiny one tells. Elsewhere the step says why it did
# not run; the test-i386 step runs the same tests under qemu-user anyway.
. "$(dirname "$0")/../lib.sh"
printf 'int main(void) { return 0; }\n' >"$CI_SCRATCH/tiny-i386.c"
i686-linux-gnu-gcc -static -o "$CI_SCRATCH/tiny-i386" "$CI_SCRATCH/tiny-i386.c"
if ! why=$("$CI_SCRATCH/tiny-i386" 2>&1); then
  echo "not run: this kernel does not run i386 programs (a tiny static one said: ${why:-nothing})"
  exit 0
fi
echo "this kernel runs i386 programs: the quick start runs natively in an i386 root"
echo root >"$CI_SCRATCH/quick-start-as"
in_fresh_root bookworm .ci/inside/readme-quick-start.sh i386 "$CI_SCRATCH/quick-start-as"
