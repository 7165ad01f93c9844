#pragma once

namespace corvane {

// The file formats this system reads and writes: KDB 1.x, KDBX 3.x and KDBX 4.
enum class KdbFormat { Kdb1, Kdbx3, Kdbx4 };

}  // namespace corvane
