// The roster Users.dat: whatever the file holds, looking the caller up,
// enrolling him and adding a win change his record alone; every other byte
// of the file stays, and a record appended lands on the record boundary.
//
// Input: the caller's name, a NUL, then Users.dat.
#include "fuzz_support.h"
#include "match/names.h"
#include "platform/failure.h"
#include "platform/files.h"
#include "platform/text.h"
#include "session/roster.h"

using namespace ringmarch;
using namespace ringmarch::fuzz;

namespace {

std::optional<std::size_t> CallerIndex(const std::string& bytes, std::string_view name) {
  for (std::size_t i = 0; (i + 1) * PlayerRecordSize <= bytes.size(); ++i)
    if (NameMatches(
            DecodePlayerRecord(bytes.substr(i * PlayerRecordSize, PlayerRecordSize)).PlayerName,
            name))
      return i;
  return std::nullopt;
}

// Only record `index` differs, or (index == count) one record was appended
// over the partial tail.
void OnlyRecordChanged(const std::string& before, const std::string& after, std::size_t index) {
  const std::size_t at = index * PlayerRecordSize;
  Check(after.size() == std::max(before.size(), at + PlayerRecordSize),
        "Users.dat has a wrong size");
  Check(after.compare(0, at, before, 0, at) == 0, "a record before the caller's changed");
  if (before.size() > at + PlayerRecordSize)
    Check(after.substr(at + PlayerRecordSize) == before.substr(at + PlayerRecordSize),
          "a record after the caller's changed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 8192) return 0;
  const auto parts = SplitAtNul(AsText(data, size), 2);
  const std::string& name = parts[0];
  if (name.size() > 40) return 0;
  ClearWorkDir();
  if (!parts[1].empty() || size % 2) WriteFile("Users.dat", parts[1]);
  const std::string original = ReadFile("Users.dat");
  const std::size_t count = original.size() / PlayerRecordSize;

  FuzzDoor d;
  d.door.session.UserName = name;
  d.door.session.DoorTitle = "Ringmarch";
  try {
    Check(ReadRoster(d.door).size() == count, "ReadRoster missed a record");
    const auto found = CallerIndex(original, CallerName(d.door));

    // Enrolment: asks only when the caller has no record.
    d.line.receive("5'11''\r30\rM\rTHE KID\r");
    const PlayerRecord mine = FindOrEnrolPlayer(d.door);
    const std::string enrolled = ReadFile("Users.dat");
    Check(NameMatches(mine.PlayerName, CallerName(d.door)) || CallerName(d.door).size() > 25 ||
              !CallerIndex(enrolled, CallerName(d.door)),
          "the record returned is not the caller's");
    if (found)
      Check(enrolled == original, "looking up a known caller changed Users.dat");
    else
      OnlyRecordChanged(original, enrolled, count);

    // A win: 500 points more on the caller's record, nothing else moved.
    const auto index = CallerIndex(enrolled, CallerName(d.door));
    const MatchArgs match = MatchArgsOf(mine, 1);
    const std::int16_t score = AddWinPoints(d.door, match);
    const std::string won = ReadFile("Users.dat");
    const std::size_t at = index.value_or(enrolled.size() / PlayerRecordSize);
    OnlyRecordChanged(enrolled, won, at);
    const PlayerRecord after =
        DecodePlayerRecord(std::string_view(won).substr(at * PlayerRecordSize, PlayerRecordSize));
    Check(after.PlayerScore == score, "the score returned is not the one stored");
    if (index) {
      const PlayerRecord before = DecodePlayerRecord(
          std::string_view(enrolled).substr(at * PlayerRecordSize, PlayerRecordSize));
      Check(score == ClampToInt16(before.PlayerScore + 500.0), "the win was not 500 points");
    }
    Check(!ReadFile("RGM31.BUL").empty(), "the win did not reach the top ten");
  } catch (const VisitEnd&) {
  } catch (const DoorFailure&) {
    Fail("a shared file failed to read or write");
  }
  return 0;
}
