// SPDX-License-Identifier: MIT
// Keeping a file's metadata when a save gives its name to a new file: its owner and group, its
// mode, its extended attributes (ACLs among them); and telling the chattr flags a new file
// would not have, which make the save rewrite the file in place instead.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

// Gives the new file `to` (whose status is `mine`) the old file's owner and group where they
// differ; false with errno set. Only root can give a file to another user; a group only its
// members.
bool KeepOwner(int to, const struct stat &mine, const struct stat &old);

// Gives the replacement exactly the attributes of the old file that this process can read:
// each one copied, and any it got on its own (a folder's default ACL) removed.
bool CopyAttributes(int from, int to);

// Gives the new file `to` the old file's mode; false when it cannot have it. Changing the owner
// clears the set-user-ID bit, so this comes last, and the kernel drops a set-group-ID bit it
// does not allow instead of failing, so the result is checked.
bool KeepMode(int to, const struct stat &old);

// Whether the file has chattr flags that a user sets (FS_IOC_GETFLAGS) and a new file would
// not have; false on a file system without them.
bool HasUserFlags(int fd, dev_t device);
