// Platform side of the tracked heap on Windows: VirtualAlloc regions, critical sections, and the
// fatal stop by the privileged halt instruction.
#include "heap/heap.h"
#include "heap/heap_system.h"

#include <windows.h>

static_assert(sizeof(CRITICAL_SECTION) <= sizeof(HeapLockStorage), "pool lock storage too small");
static_assert(alignof(CRITICAL_SECTION) <= alignof(HeapLockStorage), "pool lock storage misaligned");

static CRITICAL_SECTION* sectionOf(HeapLockStorage* lock) {
  return reinterpret_cast<CRITICAL_SECTION*>(lock->bytes);
}

void heapLockInit(HeapLockStorage* lock) {
  InitializeCriticalSection(sectionOf(lock));
}

void heapLockEnter(HeapLockStorage* lock) {
  EnterCriticalSection(sectionOf(lock));
}

void heapLockLeave(HeapLockStorage* lock) {
  LeaveCriticalSection(sectionOf(lock));
}

void* heapSystemObtain(size_t bytes) {
  return VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void heapSystemRelease(void* region, size_t) {
  VirtualFree(region, 0, MEM_RELEASE);
}

void heapSleepMs(uint32_t milliseconds) {
  Sleep(milliseconds);
}

// Reached only when no debugger took the exception (the system calls the top-level filter only
// then): end the process with the exception's code, before Windows Error Reporting or a crash
// dialog gets to it.
static LONG WINAPI endWithoutDialog(EXCEPTION_POINTERS* exception) {
  TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
  return EXCEPTION_EXECUTE_HANDLER;
}

// HLT is privileged: in user mode it raises EXCEPTION_PRIV_INSTRUCTION right here, where an
// attached debugger stops. Without a debugger the process ends with code 0xC0000096 and no window.
[[noreturn]] void heapFatal() {
  UINT mode = SetErrorMode(0);
  SetErrorMode(mode | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SetUnhandledExceptionFilter(endWithoutDialog);
  for (;;) {
    __asm__ volatile("hlt");
    // Only a debugger can move execution past the halt; stop again after a long pause.
    Sleep(1000000);
  }
}
