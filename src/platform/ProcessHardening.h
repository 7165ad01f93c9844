#pragma once

namespace corvane::platform {

// Makes the process a poor place to fish secrets out of; called first thing
// in main() by both programs.
// - No core dumps: RLIMIT_CORE becomes 0 (soft and hard, so nothing later in
//   the process can raise it again).
// - Not dumpable (PR_SET_DUMPABLE 0): no core file either way, and processes
//   of the same user can neither attach a debugger nor read /proc/PID/mem.
//   Only root (CAP_SYS_PTRACE) still can.
// - The soft RLIMIT_MEMLOCK is raised to the hard limit, so the secret
//   allocator can keep as many secret pages out of swap as the system allows.
// Every step is best effort; a step the system refuses leaves the others in place.
void hardenProcess() noexcept;

}  // namespace corvane::platform
