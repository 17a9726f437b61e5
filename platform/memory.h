// The process's memory: a heap that grows by large pages, for a short command about
// to read and write megabytes.
#pragma once

#include <cstddef>

// From now on the heap serves every allocation up to bytes and keeps what is freed,
// and the next bytes of it are taken in large pages wherever the system offers them
// (transparent huge pages). A fresh process pays the system for each small page it
// touches first, about as much as for reading a megabyte per 250 pages on a virtual
// machine; one large page costs little more than one small one. For a command that
// ends soon: the heap does not shrink again. Once per process; later calls do nothing.
// bytes up to 30 MiB (glibc's bound on what the heap may be asked to serve).
void AfxHeapInLargePages(std::size_t bytes);
