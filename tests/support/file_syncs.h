// Every sync the file layer makes on the test's thread while a FileSyncs
// lives, in order, with the name the descriptor had and what the file held
// at that moment. The syncs themselves are skipped: a test's files need not
// reach the disk.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace ringmarch {

struct SyncSeen {
  std::filesystem::path path;  // the name the synced descriptor had then
  bool directory = false;
  std::string bytes;  // a file's contents then
};

class FileSyncs {
 public:
  FileSyncs();
  const std::vector<SyncSeen>& seen() const { return seen_; }
  // Whether `path` was replaced so that a power cut leaves the old bytes or
  // `bytes`: a file beside it, under another name (not renamed yet), synced
  // holding `bytes`, and its directory synced after that.
  testing::AssertionResult replacedDurably(const std::filesystem::path& path,
                                           std::string_view bytes) const;
  // Whether the file at `path` itself was synced holding `bytes` (an append,
  // a rewrite in place).
  testing::AssertionResult syncedHolding(const std::filesystem::path& path,
                                         std::string_view bytes) const;
  // The same, and its directory synced after that: a file made.
  testing::AssertionResult madeDurably(const std::filesystem::path& path,
                                       std::string_view bytes) const;

 private:
  std::vector<SyncSeen> seen_;
  FileSyncHook hook_;
};

}  // namespace ringmarch
