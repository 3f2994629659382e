// Reading and writing a count of bytes whole, across short transfers and
// signals: the worker pipes and the index's entries.
#ifndef TANGLET_IO_WHOLE_H_
#define TANGLET_IO_WHOLE_H_

#include <cstddef>

// False when the file ends or fails first.
bool read_all(int fd, void* data, size_t size);

// 0, else why the bytes could not all be written (ENOSPC where the device
// took none and said nothing).
int write_all(int fd, const void* data, size_t size);

#endif  // TANGLET_IO_WHOLE_H_
