// The title ladder Heavy.dat: whatever it holds, enrolling the caller,
// storing a title match and his comment keep every other contestant's
// record and the tail, and leave the title where the rules put it.
//
// Input: one byte of choices, the caller's name, a NUL, his comment, a NUL,
// then Heavy.dat.
#include <algorithm>

#include "fuzz_support.h"
#include "match/names.h"
#include "platform/failure.h"
#include "platform/text.h"
#include "title/ladder.h"

using namespace ringmarch;
using namespace ringmarch::fuzz;

namespace {

std::vector<std::string> RecordBytes(const std::string& bytes) {
  std::vector<std::string> records;
  for (std::size_t at = 0; at + TitleRecordSize <= bytes.size(); at += TitleRecordSize)
    records.push_back(bytes.substr(at, TitleRecordSize));
  return records;
}

std::vector<TitleRecord> Records(const std::string& bytes) {
  std::vector<TitleRecord> records;
  for (const std::string& r : RecordBytes(bytes)) records.push_back(DecodeTitleRecord(r));
  return records;
}

// A record as it reads after the ladder was written back.
TitleRecord Stored(const TitleRecord& r) {
  return DecodeTitleRecord(EncodeTitleRecord(r));
}

// A record a step did not change: the ladder leaves it byte for byte, or
// (as it may write a page around the records it changes) re-encoded.
bool Kept(const std::string& after, const std::string& before) {
  return after == before || after == EncodeTitleRecord(DecodeTitleRecord(before));
}

bool Same(const TitleRecord& a, const TitleRecord& b) {
  return a.Name == b.Name && a.ChampionFlag == b.ChampionFlag && a.Comment == b.Comment;
}

std::string Tail(const std::string& bytes) {
  return bytes.substr(bytes.size() / TitleRecordSize * TitleRecordSize);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1 || size > 8192) return 0;
  const std::uint8_t choice = data[0];
  const auto parts = SplitAtNul(AsText(data + 1, size - 1), 3);
  const std::string& name = parts[0];
  if (name.size() > 40 || parts[1].size() > 100) return 0;
  ClearWorkDir();
  if (!parts[2].empty() || choice & 1) WriteFile("Heavy.dat", parts[2]);
  const std::string original = ReadFile("Heavy.dat");
  const auto before = RecordBytes(original);

  FuzzDoor d;
  d.door.session.UserName = name;
  const std::string user = CallerName(d.door);
  const auto mine = [&](const TitleRecord& r) { return BelongsTo(r, user); };
  try {
    HeavyweightChampion(d.door);
    const Enrolment e = EnrolInLadder(d.door);
    // The ladder as the last step left it: its records' bytes, and decoded.
    const std::string enrolled = ReadFile("Heavy.dat");
    auto ladder = RecordBytes(enrolled);
    auto now = Records(enrolled);
    Check(now.size() == before.size() || now.size() == before.size() + 1, "records lost");
    Check(e.callerRecord >= 1 && static_cast<std::size_t>(e.callerRecord) <= now.size(),
          "no record for the caller");
    if (now.size() == before.size()) Check(Tail(enrolled) == Tail(original), "the tail changed");
    Check(std::count_if(now.begin(), now.end(), HoldsTitle) >= 1, "a ladder without a champion");
    if (e.onlyPlayer) Check(std::all_of(now.begin(), now.end(), mine), "not the only player");
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (mine(now[i]) || i == 0) continue;
      Check(Kept(ladder[i], before[i]), "another contestant's record changed");
    }

    // A title match against the first contestant who is not the caller.
    const auto rival = std::find_if_not(now.begin(), now.end(), mine);
    if (rival != now.end()) {
      const bool callerWon = choice & 2;
      const std::string champion = HeavyweightChampion(d.door);
      const bool applied =
          RecordTitleResult(d.door, user, rival->Name, callerWon, !callerWon, champion,
                            TitleLogLineNow(d.door, user, callerWon, rival->Name, 2010, 340)) ==
          TitleResult::Applied;
      const std::string stored = ReadFile("Heavy.dat");
      const auto result = RecordBytes(stored);
      const auto after = Records(stored);
      Check(after.size() == now.size(), "a title match changed the number of records");
      const std::string winner = callerWon ? user : TrimRight(rival->Name);
      for (std::size_t i = 0; i < after.size(); ++i) {
        if (!applied) {
          Check(Kept(result[i], ladder[i]), "an unapplied result changed the ladder");
        } else if (HoldsTitle(after[i])) {
          Check(BelongsTo(after[i], winner), "the title is not the winner's alone");
        }
      }
      now = after;
      ladder = result;
    }

    RecordTitleComment(d.door, user, parts[1]);
    const std::string withComment = ReadFile("Heavy.dat");
    const auto commentedBytes = RecordBytes(withComment);
    const auto commented = Records(withComment);
    Check(commented.size() == now.size(), "the comment changed the number of records");
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (!mine(now[i])) {
        Check(Kept(commentedBytes[i], ladder[i]), "the comment reached the wrong records");
        continue;
      }
      TitleRecord want = Stored(now[i]);
      want.Comment = Stored(TitleRecord{"", 0, parts[1]}).Comment;
      Check(Same(commented[i], want), "the comment is not the caller's");
    }
  } catch (const VisitEnd&) {
  } catch (const DoorFailure&) {
    Fail("Heavy.dat failed to read or write");
  }
  return 0;
}
