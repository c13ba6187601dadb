// What the POSIX files of this folder share of a file's status.
#pragma once
#include <sys/stat.h>

#include "Stamp.h"

// The size and modification time of a regular file's status; false for
// any other kind of file.
bool StatStamp(const struct stat& st, TRecordStamp& stamp);
