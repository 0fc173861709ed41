/*
 * Linked into the shared library only, not into the programs that link its objects.
 *
 * The unwind table of every object names the personality routines that its entries'
 * compact formats use (__aeabi_unwind_cpp_pr0 to pr2), so that a program which throws
 * through its own code links them in. Here they would bring libgcc's whole unwinder into
 * the library, 4 KB of code that nothing calls: the library throws nothing, and whatever
 * unwinds through it (a C++ run time, a debugger, the platform's unwinder) decodes the
 * compact entries with routines of its own. So the names are defined here, hidden and
 * with no code behind them, and the linker looks no further.
 */
        .irp    index, 0, 1, 2
        .global __aeabi_unwind_cpp_pr\index
        .hidden __aeabi_unwind_cpp_pr\index
        .set    __aeabi_unwind_cpp_pr\index, 0
        .endr

        .section .note.GNU-stack, "", %progbits
