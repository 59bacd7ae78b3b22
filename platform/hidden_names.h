// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// The hidden names beside a file named `fileName` (their suffixes are in one table of
// hidden_names.cpp): where an in-place write keeps the old bytes (".NAME.noku-backup", written
// as ".NAME.noku-partial" until it is whole) and what the replacement is called for the
// instant before its rename (".NAME.noku-new"). A name too long for that keeps its first bytes
// and a hash of the whole, so that each file has its own.
std::string BackupName(const std::string &fileName);
std::string ReplacementName(const std::string &fileName);
// What a rewrite in place keeps the old bytes under while it writes its backup.
std::string PartialName(const std::string &fileName);

// The hidden name an output file is written under beside its target before it is moved over
// it: ".NAME.<random>.tmp", the random part the hex of `random`, so nobody can guess it ahead.
std::string OutputTemporaryName(const std::string &fileName, std::string_view random);

// Whether a file name is one that an interrupted write leaves its old bytes under.
bool IsBackupName(const std::string &fileName);
// Whether a file name is one that an interrupted replacement leaves its new bytes under.
bool IsLeftoverName(const std::string &fileName);
