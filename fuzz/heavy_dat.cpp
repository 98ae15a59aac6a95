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

std::vector<TitleRecord> Records(const std::string& bytes) {
  std::vector<TitleRecord> records;
  for (std::size_t at = 0; at + TitleRecordSize <= bytes.size(); at += TitleRecordSize)
    records.push_back(DecodeTitleRecord(std::string_view(bytes).substr(at, TitleRecordSize)));
  return records;
}

// A record as it reads after the ladder was written back.
TitleRecord Stored(const TitleRecord& r) {
  return DecodeTitleRecord(EncodeTitleRecord(r));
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
  const auto before = Records(original);

  FuzzDoor d;
  d.door.session.UserName = name;
  const std::string user = CallerName(d.door);
  const auto mine = [&](const TitleRecord& r) { return BelongsTo(r, user); };
  try {
    HeavyweightChampion(d.door);
    const Enrolment e = EnrolInLadder(d.door);
    const std::string enrolled = ReadFile("Heavy.dat");
    auto now = Records(enrolled);
    Check(now.size() == before.size() || now.size() == before.size() + 1, "records lost");
    Check(e.callerRecord >= 1 && static_cast<std::size_t>(e.callerRecord) <= now.size(),
          "no record for the caller");
    if (now.size() == before.size()) Check(Tail(enrolled) == Tail(original), "the tail changed");
    Check(std::count_if(now.begin(), now.end(), HoldsTitle) >= 1, "a ladder without a champion");
    if (e.onlyPlayer) Check(std::all_of(now.begin(), now.end(), mine), "not the only player");
    for (std::size_t i = 0; i < before.size(); ++i) {
      if (mine(now[i]) || i == 0) continue;
      Check(Same(now[i], Stored(before[i])), "another contestant's record changed");
    }

    // A title match against the first contestant who is not the caller.
    const auto rival = std::find_if_not(now.begin(), now.end(), mine);
    if (rival != now.end()) {
      const bool callerWon = choice & 2;
      const std::string champion = HeavyweightChampion(d.door);
      const bool applied =
          RecordTitleResult(d.door, user, rival->Name, callerWon, !callerWon, champion);
      const auto after = Records(ReadFile("Heavy.dat"));
      Check(after.size() == now.size(), "a title match changed the number of records");
      const std::string winner = callerWon ? user : TrimRight(rival->Name);
      for (std::size_t i = 0; i < after.size(); ++i) {
        if (!applied) {
          Check(Same(after[i], Stored(now[i])), "an unapplied result changed the ladder");
        } else if (HoldsTitle(after[i])) {
          Check(BelongsTo(after[i], winner), "the title is not the winner's alone");
        }
      }
      now = after;
    }

    RecordTitleComment(d.door, user, parts[1]);
    const auto commented = Records(ReadFile("Heavy.dat"));
    Check(commented.size() == now.size(), "the comment changed the number of records");
    for (std::size_t i = 0; i < now.size(); ++i) {
      TitleRecord want = Stored(now[i]);
      if (mine(now[i])) want.Comment = Stored(TitleRecord{"", 0, parts[1]}).Comment;
      Check(Same(commented[i], want), "the comment reached the wrong records");
    }
  } catch (const VisitEnd&) {
  } catch (const DoorFailure&) {
    Fail("Heavy.dat failed to read or write");
  }
  return 0;
}
