/*
 * Holds everything that tells one computer opponent from another as fixed data: banner, taunt,
 * card texts, strength holds, and a message for each hold in two versions, one where it succeeds
 * and one where the opponent turns it round. MakeOpponents writes the whole table out as one
 * value, Opponents builds it on first use and keeps it, and OpponentByNumber checks a number and
 * picks the entry from it. Order carries the meaning: an opponent is found by his place in the
 * table, and the messages are listed in the order of the hold numbers 1 to 21.
 */
#include "match/opponents.h"

#include "match/common.h"
#include "platform/failure.h"

namespace ringmarch {

namespace {

// Every message is held whole, already split where its second line begins,
// so that what the caller reads can be checked line by line.
std::array<OpponentProfile, OpponentCount> MakeOpponents() {
  // Several parts of an entry must change together. strengthLines names the strengthHolds in the
  // same order but is written by hand: hold 16 reads "Throwing Opponent out of Ring" for opponent
  // 6, not the menu's name. The holdMessages of those three holds also say that this is his
  // strength. tauntRow is not worked out from the banner: ten lines from row 10 end on row 19 and
  // the taunt stands on 22, so a taller banner may need it moved. An empty second text marks a
  // one-line message, but opponent 6's message 1 has its first line empty and its text on the
  // second.
  return {
      // 1: Hairy Larry. Banner: HAIRY over LARRY, 10 lines.
      OpponentProfile{
          .number = 1,
          .alertLine = "OH NO! It's...",
          .bannerRow = 10,
          .bannerLines = Art({
              "╥     ╥     ╓─╖     ╥  ╓────╖  ╥     ╥",     // row 10
              "║     ║    ╓╜ ╙╖    ║  ║    ╙╖ ╙╖   ╓╜",     // row 11
              "╟─────╢   ╓╨───╨╖   ║  ╟───╥─╜  ╙─╥─╜ ",     // row 12
              "║     ║  ╓╜     ╙╖  ║  ║   ╙╖     ║   ",     // row 13
              "╨     ╨  ╨       ╨  ╨  ╨    ╨     ╨   ",     // row 14
              "╥          ╓─╖    ╓────╖  ╓────╖  ╥     ╥",  // row 15
              "║         ╓╜ ╙╖   ║    ╙╖ ║    ╙╖ ╙╖   ╓╜",  // row 16
              "║        ╓╨───╨╖  ╟───╥─╜ ╟───╥─╜  ╙─╥─╜ ",  // row 17
              "║       ╓╜     ╙╖ ║   ╙╖  ║   ╙╖     ║   ",  // row 18
              "╙────── ╨       ╨ ╨    ╨  ╨    ╨     ╨   ",  // row 19
          }),
          .taunt = "I'm gonna sweat all over you!!!",
          .tauntRow = 22,
          .cardHeading = "Hairy Larry!",
          .cardName = "Hairy Larry",
          .weightLine = "Weight: 250",
          .heightLine = "Height: 6'1",
          .ageLine = "Age: 39",
          .strengthHolds = {1, 19, 13},
          .strengthLines = {"Atomic Knee Drop", "Head Butt", "Flying Elbow"},
          .comment = "Comment from Hairy Larry:  I'm going to blow your tail end off!!",
          .holdMessages = {{
              // 1 Atomic Knee Drop
              Message{"You broke Hairy Larry's tailbone with that one!!!  That's his strength!!",
                      ""},
              // 2 Super Slam
              Message{"Hairy Larry is seeing stars from your SUPER SLAM! Didn't think you could",
                      "pick him up, huh!?!"},
              // 3 Sleeper Hold
              Message{"Your SLEEPER HOLD almost puts him into la la land!  He grabs the top rope,",
                      "so you let go!"},
              // 4 Clothes Line
              Message{"You almost took Hairy Larry's head off with that one!", ""},
              // 5 Drop Kick
              Message{"Your DROP KICK thows him out of the ring!!  You are sooo good!", ""},
              // 6 Head Lock
              Message{"You slap a HEAD LOCK on Hairy Larry and see his brains coming out!!!", ""},
              // 7 Camel Clutch
              Message{"Your CAMEL CLUTCH almost breaks his back, but he puts his leg on the",
                      "bottom rope."},
              // 8 Figure 4 Leg Lock
              Message{"You slap a FIGURE 4 LEG LOCK on him, but he greased his legs before the",
                      "match, so he gets out"},
              // 9 Rake the Eyes
              Message{"You RAKE Hairy Larry's EYES.  You are a very dirty wrestler!!", ""},
              // 10 Rake the Back
              Message{"You RAKE Hairy Larry's BACK.  Please cut your nails!!!", ""},
              // 11 Pile Driver
              Message{"Your PILE DRIVER sends Hairy Larry through the bottom of the ring!!", ""},
              // 12 Splash
              Message{"You tried to SPLASH a big guy like Hairy Larry?  You get points just for",
                      "guts!!"},
              // 13 Flying Elbow
              Message{"Your FLYING ELBOW catches Hairy Larry right in the mouth.  Please help him",
                      "pick up his teeth!!  That's his strength!!!"},
              // 14 Kick Leg
              Message{"You KICK HIS KNEE and Hairy Larry drops to the ground!", ""},
              // 15 Shove Head into Turnbuckle
              Message{"You make Hairy Larry's head a part of the turnbuckle!!", ""},
              // 16 Throw Him out of the ring
              Message{"You THROW Hairy Larry OUT OF THE RING (WHAT STRENGTH!)!  Catch your breath",
                      "now!"},
              // 17 Hit Opponent with a Chair
              Message{"You HIT Hairy Larry WITH A METAL CHAIR, cause you couldn't find a recliner!",
                      ""},
              // 18 Full Nelson
              Message{"You slap a FULL NELSON on the big guy, but Hairy Larry breaks loose!", ""},
              // 19 Head Butt
              Message{"Your hard head cracks Hairy Larry's scull!!  That's HIS STRENGTH!!", ""},
              // 20 Chop
              Message{"Your CHOP was heard all over the arena!!", ""},
              // 21 Ram Head into Ring Post
              Message{"Only a vicious wrestler like you would RAM Hairy Larry'S HEAD INTO THE",
                      "RINGPOST.  Blood everywhere!"},
          }},
          .counterMessages = {{
              // 1 Atomic Knee Drop
              Message{"Hairy Larry reversed you and gave you an ATOMIC KNEE DROP!!!  OUCH!", ""},
              // 2 Super Slam
              Message{"Oh no!!  Hairy Larry SUPER SLAMMED you instead.", ""},
              // 3 Sleeper Hold
              Message{"Hairy Larry's got you in a SLEEPER HOLD!  You're fading, fading...",
                      "You get up and break free!!"},
              // 4 Clothes Line
              Message{"Hairy Larry hit's you with a CLOTHES LINE and about takes your head off!",
                      ""},
              // 5 Drop Kick
              Message{"Hairy Larry jumps up, instead, and gives you a DROP KICK!! You fly out of",
                      "the ring!"},
              // 6 Head Lock
              Message{"Hairy Larry puts a HEAD LOCK on you until you almost pass out!", ""},
              // 7 Camel Clutch
              Message{"Hairy Larry slaps the CAMEL CLUTCH on you and almost breaks your back.", ""},
              // 8 Figure 4 Leg Lock
              Message{"You're now on the receiving end of a FIGURE 4 LEG LOCK and screaming for",
                      "pain. "},
              // 9 Rake the Eyes
              Message{"You can't see 'cause Hairy Larry just RAKED YOUR EYES!!  Thanks fighting",
                      "dirty!!"},
              // 10 Rake the Back
              Message{"Oh your acking back!  Hairy Larry just RAKED IT!!  Man is he a dirty",
                      "wrestler!"},
              // 11 Pile Driver
              Message{"Hairy Larry reverses you, turns you up-side-down, and PILE DRIVES you!!!",
                      ""},
              // 12 Splash
              Message{"Look out...Here it comes...SPLASH!!!  You just got hit like a tidal wave!",
                      ""},
              // 13 Flying Elbow
              Message{"Hairy Larry is on the top rope.  Hairy Larry jumps off and, oh no!  A",
                      "flying elbow to your skull!!"},
              // 14 Kick Leg
              Message{"Hairy Larry KICKS you in the knee!  You drop like a light. Pain!!!", ""},
              // 15 Shove Head into Turnbuckle
              Message{"Hairy Larry reverses you and RAMS YOUR already aching HEAD into the",
                      "turnbuckle!!"},
              // 16 Throw Him out of the ring
              Message{"You thought you had him, but Hairy Larry THROWS YOU OUT OF THE RING!", ""},
              // 17 Hit Opponent with a Chair
              Message{"Hairy Larry's really mad now...He jumps out of the ring, GRABS A CHAIR,",
                      "and CRACKS YOUR SKULL!"},
              // 18 Full Nelson
              Message{"Did you think you could do that to Hairy Larry?  He grabs your arms and",
                      "gives you a FULL NELSON!"},
              // 19 Head Butt
              Message{"Hairy Larry HEAD BUTTS you.  Man what a hard head he has!!!", ""},
              // 20 Chop
              Message{"Hairy Larry turns around and gives you a KARATE CHOP to the neck.", ""},
              // 21 Ram Head into Ring Post
              Message{"Hairy Larry RAMS YOUR HEAD INTO THE RING POST!  Ouch!!!  You see stars!!!",
                      ""},
          }},
      },
      // 2: The Crucifier. Banner: CRUCIFIER, 5 lines.
      OpponentProfile{
          .number = 2,
          .alertLine = "OH NO!! It's the...",
          .bannerRow = 9,
          .bannerLines = Art({
              " ╓────╖ ╓────╖  ╥      ╥  ╓────╖  ╥  ╓────── ╥ ╓────── ╓────╖ ",  // row 9
              "╓╜    ╨ ║    ╙╖ ║      ║ ╓╜    ╨  ║  ║       ║ ║       ║    ╙╖",  // row 10
              "║       ╟───╥─╜ ║      ║ ║        ║  ╟────   ║ ╟────   ╟───╥─╜",  // row 11
              "╙╖    ╥ ║   ╙╖  ╙╖    ╓╜ ╙╖    ╥  ║  ║       ║ ║       ║   ╙╖ ",  // row 12
              " ╙────╜ ╨    ╨   ╙────╜   ╙────╜  ╨  ╨       ╨ ╙────── ╨    ╨ ",  // row 13
          }),
          .taunt = "They won't know who you are when I'm done with you!!!",
          .tauntRow = 18,
          .cardHeading = "The Crucifier!",
          .cardName = "The Crucifier",
          .weightLine = "Weight: 325",
          .heightLine = "Height: 6'7",
          .ageLine = "Age: 27",
          .strengthHolds = {3, 20, 2},
          .strengthLines = {"Sleeper Hold", "Chop", "Super Slam"},
          .comment = "Comment from The Crucifier:  I'm going to put you in La la land!!",
          .holdMessages = {{
              // 1 Atomic Knee Drop
              Message{"You broke The Crucifier's tailbone with that one!!!", ""},
              // 2 Super Slam
              Message{"The Crucifier is seeing stars from your SUPER SLAM! That's his strength!!",
                      ""},
              // 3 Sleeper Hold
              Message{"Your SLEEPER HOLD almost puts him into la la land!  He grabs the top rope,",
                      "so you let go!  That's his strength!!!"},
              // 4 Clothes Line
              Message{"You almost took The Crucifier's head off with that one!", ""},
              // 5 Drop Kick
              Message{"Your DROP KICK thows him out of the ring!!  You are sooo good!", ""},
              // 6 Head Lock
              Message{"You slap a HEAD LOCK on The Crucifier and see his brains coming out!!", ""},
              // 7 Camel Clutch
              Message{"Your CAMEL CLUTCH almost breaks his back, but he puts his leg on the",
                      "bottom rope."},
              // 8 Figure 4 Leg Lock
              Message{"You slap a FIGURE 4 LEG LOCK on him, but he greased his legs before the",
                      "match, so he gets out"},
              // 9 Rake the Eyes
              Message{"You RAKE The Crucifier's EYES.  You are a very dirty wrestler!!", ""},
              // 10 Rake the Back
              Message{"You RAKE The Crucifier's BACK.  Please cut your nails!!!", ""},
              // 11 Pile Driver
              Message{"Your PILE DRIVER sends The Crucifier through the bottom of the ring!!", ""},
              // 12 Splash
              Message{"You tried to SPLASH a big guy like The Crucifier?  You get points just for",
                      "guts!!"},
              // 13 Flying Elbow
              Message{"Your FLYING ELBOW catches The Crucifier right in the mouth.  Please help",
                      "him pick up his teeth!!"},
              // 14 Kick Leg
              Message{"You KICK HIS KNEE and The Crucifier drops to the ground!", ""},
              // 15 Shove Head into Turnbuckle
              Message{"You make The Crucifier's head a part of the turnbuckle!!", ""},
              // 16 Throw Him out of the ring
              Message{"You THROW The Crucifier OUT OF THE RING (WHAT STRENGTH!)!  Catch your",
                      "breath now!"},
              // 17 Hit Opponent with a Chair
              Message{"You HIT The Crucifier WITH A METAL CHAIR, cause you couldn't find a",
                      "recliner!"},
              // 18 Full Nelson
              Message{"You slap a FULL NELSON on the big guy, but The Crucifier breaks loose!", ""},
              // 19 Head Butt
              Message{"Your hard head cracks The Crucifier's scull!!", ""},
              // 20 Chop
              Message{"Your CHOP was heard all over the arena!!  That's his strength!!!", ""},
              // 21 Ram Head into Ring Post
              Message{"Only a vicious wrestler like you would RAM The Crucifier'S HEAD INTO THE",
                      "RINGPOST.   Blood everywhere!"},
          }},
          .counterMessages = {{
              // 1 Atomic Knee Drop
              Message{"The Crucifier reversed you and gave you an ATOMIC KNEE DROP!!!  OUCH!", ""},
              // 2 Super Slam
              Message{"Oh no!!  The Crucifier SUPER SLAMMED you instead!!", ""},
              // 3 Sleeper Hold
              Message{"The Crucifier's got you in a SLEEPER HOLD!  You're fading, fading... You",
                      "get up and break free!!!"},
              // 4 Clothes Line
              Message{"The Crucifier hit's you with a CLOTHES LINE and about takes your head",
                      "off!"},
              // 5 Drop Kick
              Message{"The Crucifier jumps up, instead, and gives you a DROP KICK!! You fly out",
                      "of the ring!"},
              // 6 Head Lock
              Message{"The Crucifier puts a HEAD LOCK on you until you almost pass out!", ""},
              // 7 Camel Clutch
              Message{"The Crucifier slaps the CAMEL CLUTCH on you and almost breaks your back.",
                      ""},
              // 8 Figure 4 Leg Lock
              Message{"You're now on the receiving end of a FIGURE 4 LEG LOCK and screaming for",
                      "pain. "},
              // 9 Rake the Eyes
              Message{"You can't see 'cause The Crucifier just RAKED YOUR EYES!!  Thanks",
                      "fighting dirty!!"},
              // 10 Rake the Back
              Message{"Oh your acking back!  The Crucifier just RAKED IT!!  Man is he a dirty",
                      "wrestler!"},
              // 11 Pile Driver
              Message{"The Crucifier reverses you, turns you up-side-down, and PILE DRIVES you!!",
                      ""},
              // 12 Splash
              Message{"Look out...Here it comes...SPLASH!!!  You just got hit like a tidal wave!",
                      ""},
              // 13 Flying Elbow
              Message{"The Crucifier is on the top rope.  The Crucifier jumps off and, oh no!",
                      "A flying elbow to your skull!"},
              // 14 Kick Leg
              Message{"The Crucifier KICKS you in the knee!  You drop like a light. Pain!!!", ""},
              // 15 Shove Head into Turnbuckle
              Message{"The Crucifier reverses you and RAMS YOUR already aching HEAD into the",
                      "turnbuckle!"},
              // 16 Throw Him out of the ring
              Message{"You thought you had him, but The Crucifier THROWS YOU OUT OF THE RING!", ""},
              // 17 Hit Opponent with a Chair
              Message{"The Crucifier's really mad now...He jumps out of the ring, GRABS A CHAIR,",
                      "and CRACKS YOUR SKULL!"},
              // 18 Full Nelson
              Message{"Did you think you could do that to The Crucifier?  He grabs your arms",
                      "and gives you a FULL NELSON!"},
              // 19 Head Butt
              Message{"The Crucifier HEAD BUTTS you.  Man what a hard head he has!!!", ""},
              // 20 Chop
              Message{"The Crucifier turns around and gives you a KARATE CHOP to the neck.", ""},
              // 21 Ram Head into Ring Post
              Message{"The Crucifier RAMS YOUR HEAD INTO THE RING POST!  Ouch!!!  You see",
                      "stars!!!"},
          }},
      },
      // 3: APEMAN. Banner: APEMAN, 5 lines.
      OpponentProfile{
          .number = 3,
          .alertLine = "OH NO!!!  It's the",
          .bannerRow = 9,
          .bannerLines = Art({
              "   ╓─╖     ╓────╖   ╓──────  ╓─┐  ┌─╖     ╓─╖     ╓─┐    ╥",  // row 9
              "  ╓╜ ╙╖    ║    ╙╖  ║        ║ └┐┌┘ ║    ╓╜ ╙╖    ║ └┐   ║",  // row 10
              " ╓╨───╨╖   ╟─────╜  ╟────    ║  └┘  ║   ╓╨───╨╖   ║  └┐  ║",  // row 11
              "╓╜     ╙╖  ║        ║        ║      ║  ╓╜     ╙╖  ║   └┐ ║",  // row 12
              "╨       ╨  ╨        ╙──────  ╨      ╨  ╨       ╨  ╨    └─╜",  // row 13
          }),
          .taunt = "I'm gonna peel you like a banana!!!",
          .tauntRow = 18,
          .cardHeading = "The APEMAN!",
          .cardName = "The APEMAN",
          .weightLine = "Weight: 275",
          .heightLine = "Height: 6'1",
          .ageLine = "Age: 25",
          .strengthHolds = {7, 11, 20},
          .strengthLines = {"Camel Clutch", "Pile Driver", "Chop"},
          .comment = "Comment from APEMAN:  I'm going to drive you through the ring!!!",
          .holdMessages = {{
              // 1 Atomic Knee Drop
              Message{"You broke APEMAN's tailbone with that one!!!", ""},
              // 2 Super Slam
              Message{"APEMAN is seeing stars from your SUPER SLAM! Didn't think you could pick",
                      "him up, huh!?!"},
              // 3 Sleeper Hold
              Message{"Your SLEEPER HOLD almost puts him into la la land!  He grabs the top rope,",
                      "so you let go!"},
              // 4 Clothes Line
              Message{"You almost took APEMAN's head off with that one!", ""},
              // 5 Drop Kick
              Message{"Your DROP KICK thows him out of the ring!!  You are sooo good!", ""},
              // 6 Head Lock
              Message{"You slap a HEAD LOCK on APEMAN !!!", ""},
              // 7 Camel Clutch
              Message{"Your CAMEL CLUTCH almost breaks his back, but he puts his leg on the",
                      "bottom rope.  The CAMEL CLUTCH is his strength!!"},
              // 8 Figure 4 Leg Lock
              Message{"You slap a FIGURE 4 LEG LOCK on him, but he greased his legs before the",
                      "match, so he gets out"},
              // 9 Rake the Eyes
              Message{"You RAKE APEMAN's EYES.  You are a very dirty wrestler!!", ""},
              // 10 Rake the Back
              Message{"You RAKE APEMAN's BACK.  Please cut your nails!!!", ""},
              // 11 Pile Driver
              Message{"Your PILE DRIVER sends APEMAN through the bottom of the ring!!  That's his",
                      "strength!!"},
              // 12 Splash
              Message{"You tried to SPLASH a big guy like APEMAN?  You get points just for guts!!",
                      ""},
              // 13 Flying Elbow
              Message{"Your FLYING ELBOW catches APEMAN right in the mouth.  Please help him pick",
                      "up his teeth!!"},
              // 14 Kick Leg
              Message{"You KICK HIS KNEE and APEMAN drops to the ground!", ""},
              // 15 Shove Head into Turnbuckle
              Message{"You make APEMAN's head a part of the turnbuckle!!", ""},
              // 16 Throw Him out of the ring
              Message{"You THROW APEMAN OUT OF THE RING (WHAT STRENGTH!)!  Catch your breath now!",
                      ""},
              // 17 Hit Opponent with a Chair
              Message{"You HIT APEMAN WITH A METAL CHAIR, cause you couldn't find a recliner!", ""},
              // 18 Full Nelson
              Message{"You slap a FULL NELSON on the big guy, but APEMAN breaks loose!", ""},
              // 19 Head Butt
              Message{"Your hard head cracks APEMAN's scull!!", ""},
              // 20 Chop
              Message{"Your CHOP was heard all over the arena!!  That's his strength!!", ""},
              // 21 Ram Head into Ring Post
              Message{"Only a vicious wrestler like you would RAM APEMAN'S HEAD INTO THE RINGPOST.",
                      "Blood everywhere!"},
          }},
          .counterMessages = {{
              // 1 Atomic Knee Drop
              Message{"APEMAN reversed you and gave you an ATOMIC KNEE DROP!!!  OUCH!", ""},
              // 2 Super Slam
              Message{"Oh no!!  APEMAN SUPER SLAMMED you instead.", ""},
              // 3 Sleeper Hold
              Message{"APEMAN's got you in a SLEEPER HOLD!  You're fading, fading... You get up",
                      "and break free!!"},
              // 4 Clothes Line
              Message{"APEMAN hit's you with a CLOTHES LINE and about takes your head off!", ""},
              // 5 Drop Kick
              Message{"APEMAN jumps up, instead, and gives you a DROP KICK!! You fly out of the",
                      "ring!"},
              // 6 Head Lock
              Message{"APEMAN puts a HEAD LOCK on you until you almost pass out!", ""},
              // 7 Camel Clutch
              Message{"APEMAN slaps the CAMEL CLUTCH on you and almost breaks your back.", ""},
              // 8 Figure 4 Leg Lock
              Message{"You're now on the receiving end of a FIGURE 4 LEG LOCK and screaming for",
                      "pain. "},
              // 9 Rake the Eyes
              Message{"You can't see 'cause APEMAN just RAKED YOUR EYES!!  Thanks fighting",
                      "dirty!!"},
              // 10 Rake the Back
              Message{"Oh your acking back!  APEMAN just RAKED IT!!  Man is he a dirty wrestler!",
                      ""},
              // 11 Pile Driver
              Message{"APEMAN reverses you, turns you up-side-down, and PILE DRIVES you!!!", ""},
              // 12 Splash
              Message{"Look out...Here it comes....SPLASH!!!  You just got hit like a tidal wave!",
                      ""},
              // 13 Flying Elbow
              Message{"APEMAN is on the top rope.  APEMAN jumps off and, oh no!  A flying elbow",
                      "to your skull!"},
              // 14 Kick Leg
              Message{"APEMAN KICKS you in the knee!  You drop like a light. Pain!!!", ""},
              // 15 Shove Head into Turnbuckle
              Message{"APEMAN reverses you and RAMS YOUR already aching HEAD into the turnbuckle",
                      ""},
              // 16 Throw Him out of the ring
              Message{"You thought you had him, but APEMAN THROWS YOU OUT OF THE RING!", ""},
              // 17 Hit Opponent with a Chair
              Message{"APEMAN's really mad now...He jumps out of the ring, GRABS A CHAIR, and",
                      "CRACKS YOUR SKULL!"},
              // 18 Full Nelson
              Message{"Did you think you could do that to APEMAN?  He grabs your arms and gives",
                      "you a FULL NELSON!"},
              // 19 Head Butt
              Message{"APEMAN HEAD BUTTS you.  Man what a hard head he has!!!", ""},
              // 20 Chop
              Message{"APEMAN turns around and gives you a KARATE CHOP to the neck.", ""},
              // 21 Ram Head into Ring Post
              Message{"APEMAN RAMS YOUR HEAD INTO THE RING POST!  Ouch!!!  You see stars!!!", ""},
          }},
      },
      // 4: Animal. Banner: ANIMAL, 5 lines.
      OpponentProfile{
          .number = 4,
          .alertLine = "OH NO!!  It's the:",
          .bannerRow = 10,
          .bannerLines = Art({
              "   ╓─╖     ╓─┐    ╥  ╥  ╓─┐  ┌─╖     ╓─╖     ╥      ",  // row 10
              "  ╓╜ ╙╖    ║ └┐   ║  ║  ║ └┐┌┘ ║    ╓╜ ╙╖    ║      ",  // row 11
              " ╓╨───╨╖   ║  └┐  ║  ║  ║  └┘  ║   ╓╨───╨╖   ║      ",  // row 12
              "╓╜     ╙╖  ║   └┐ ║  ║  ║      ║  ╓╜     ╙╖  ║      ",  // row 13
              "╨       ╨  ╨    └─╜  ╨  ╨      ╨  ╨       ╨  ╙──────",  // row 14
          }),
          .taunt = "I'm gonna eat you alive!!!",
          .tauntRow = 18,
          .cardHeading = "The ANIMAL!",
          .cardName = "The Animal",
          .weightLine = "Weight: 350",
          .heightLine = "Height: 6'5",
          .ageLine = "Age: 35",
          .strengthHolds = {4, 12, 6},
          .strengthLines = {"Clothes Line", "Splash", "Head Lock"},
          .comment = "Comment from Animal:  I'm going to sqeeze your brains out!!",
          .holdMessages = {{
              // 1 Atomic Knee Drop
              Message{"You broke Animal's tailbone with that one!!!", ""},
              // 2 Super Slam
              Message{
                  "Animal is seeing stars from your SUPER SLAM! Didn't think you could pick him",
                  "up, huh!?!"},
              // 3 Sleeper Hold
              Message{"Your SLEEPER HOLD almost puts him into la la land!  He grabs the top rope,",
                      "so you let go!"},
              // 4 Clothes Line
              Message{"You almost took Animal's head off with that one!  That's HIS strength!!!",
                      ""},
              // 5 Drop Kick
              Message{"Your DROP KICK thows him out of the ring!!  You are sooo good!", ""},
              // 6 Head Lock
              Message{"You slap a HEAD LOCK on Animal.  That's HIS strength!!!", ""},
              // 7 Camel Clutch
              Message{"Your CAMEL CLUTCH almost breaks his back, but he puts his leg on the",
                      "bottom rope."},
              // 8 Figure 4 Leg Lock
              Message{"You slap a FIGURE 4 LEG LOCK on him, but he greased his legs before the",
                      "match, so he gets out"},
              // 9 Rake the Eyes
              Message{"You RAKE Animal's EYES.  You are a very dirty wrestler!!", ""},
              // 10 Rake the Back
              Message{"You RAKE Animal's BACK.  Please cut your nails!!!", ""},
              // 11 Pile Driver
              Message{"Your PILE DRIVER sends Animal through the bottom of the ring!!", ""},
              // 12 Splash
              Message{"You tried to SPLASH a big guy like Animal?  That's HIS STRENGTH!!!", ""},
              // 13 Flying Elbow
              Message{"Your FLYING ELBOW catches Animal right in the mouth.  Please help him pick",
                      "up his teeth!!"},
              // 14 Kick Leg
              Message{"You KICK HIS KNEE and Animal drops to the ground!", ""},
              // 15 Shove Head into Turnbuckle
              Message{"You make Animal's head a part of the turnbuckle!!", ""},
              // 16 Throw Him out of the ring
              Message{"You THROW Animal OUT OF THE RING (WHAT STRENGTH!)!  Catch your breath now!",
                      ""},
              // 17 Hit Opponent with a Chair
              Message{"You HIT Animal WITH A METAL CHAIR, cause you couldn't find a recliner!", ""},
              // 18 Full Nelson
              Message{"You slap a FULL NELSON on the big guy, but Animal breaks loose!", ""},
              // 19 Head Butt
              Message{"Your hard head cracks Animal's scull!!", ""},
              // 20 Chop
              Message{"Your CHOP was heard all over the arena!!", ""},
              // 21 Ram Head into Ring Post
              Message{
                  "Only a vicious wrestler like you would RAM ANIMAL'S HEAD INTO THE RINGPOST. ",
                  "Blood everywhere!"},
          }},
          .counterMessages = {{
              // 1 Atomic Knee Drop
              Message{"Animal reversed you and gave you an ATOMIC KNEE DROP!!!  OUCH!", ""},
              // 2 Super Slam
              Message{"Oh no!!  Animal SUPER SLAMMED you instead.", ""},
              // 3 Sleeper Hold
              Message{"Animal's got you in a SLEEPER HOLD!  You're fading, fading... You get up",
                      "and break free!!"},
              // 4 Clothes Line
              Message{"Animal hit's you with a CLOTHES LINE and about takes your head off!", ""},
              // 5 Drop Kick
              Message{"Animal jumps up, instead, and gives you a DROP KICK!! You fly out of the",
                      "ring!"},
              // 6 Head Lock
              Message{"Animal puts a HEAD LOCK on you until you almost pass out!", ""},
              // 7 Camel Clutch
              Message{"Animal slaps the CAMEL CLUTCH on you and almost breaks your back.", ""},
              // 8 Figure 4 Leg Lock
              Message{"You're now on the receiving end of a FIGURE 4 LEG LOCK and screaming for",
                      "pain. "},
              // 9 Rake the Eyes
              Message{"You can't see 'cause Animal just RAKED YOUR EYES!!  Thanks fighting",
                      "dirty!!"},
              // 10 Rake the Back
              Message{"Oh your acking back!  Animal just RAKED IT!!  Man is he a dirty wrestler!",
                      ""},
              // 11 Pile Driver
              Message{"Animal reverses you, turns you up-side-down, and PILE DRIVES you!!!", ""},
              // 12 Splash
              Message{"Look out...Here it comes....SPLASH!!!  You just got hit like a tidal wave!",
                      ""},
              // 13 Flying Elbow
              Message{"Animal is on the top rope.  Animal jumps off and, oh no!  A flying elbow",
                      "to your skull!"},
              // 14 Kick Leg
              Message{"Animal KICKS you in the knee!  You drop like a light. Pain!!!", ""},
              // 15 Shove Head into Turnbuckle
              Message{"Animal reverses you and RAMS YOUR already aching HEAD into the turnbuckle",
                      ""},
              // 16 Throw Him out of the ring
              Message{"You thought you had him, but Animal THROWS YOU OUT OF THE RING!", ""},
              // 17 Hit Opponent with a Chair
              Message{"Animal's really mad now...He jumps out of the ring, GRABS A CHAIR, and",
                      "CRACKS YOUR SKULL!"},
              // 18 Full Nelson
              Message{"Did you think you could do that to Animal?  He grabs your arms and gives",
                      "you a FULL NELSON!"},
              // 19 Head Butt
              Message{"Animal HEAD BUTTS you.  Man what a hard head he has!!!", ""},
              // 20 Chop
              Message{"Animal turns around and gives you a KARATE CHOP to the neck.", ""},
              // 21 Ram Head into Ring Post
              Message{"Animal RAMS YOUR HEAD INTO THE RING POST!  Ouch!!!  You see stars!!!", ""},
          }},
      },
      // 5: Mr. Beautiful. Banner: MR over BEAUTIFUL, 10 lines.
      OpponentProfile{
          .number = 5,
          .alertLine = "OH NO!!!  It's... ",
          .bannerRow = 9,
          .bannerLines = Art({
              "╓─┐  ┌─╖ ╓────╖ ",  // row 9
              "║ └┐┌┘ ║ ║    ╙╖",  // row 10
              "║  └┘  ║ ╟───╥─╜",  // row 11
              "║      ║ ║   ╙╖ ",  // row 12
              "╨      ╨ ╨    ╨ ",  // row 13
              "╓───╖   ╓──────     ╓─╖    ╥      ╥ ┌───╥───┐ ╥  ╓────── ╥      ╥  ╥      ",  // row
                                                                                             // 14
              "║   ╙╖  ║          ╓╜ ╙╖   ║      ║     ║     ║  ║       ║      ║  ║      ",  // row
                                                                                             // 15
              "╟────╨╖ ╟────     ╓╨───╨╖  ║      ║     ║     ║  ╟────   ║      ║  ║      ",  // row
                                                                                             // 16
              "║     ║ ║        ╓╜     ╙╖ ╙╖    ╓╜     ║     ║  ║       ╙╖    ╓╜  ║      ",  // row
                                                                                             // 17
              "╙─────╜ ╙──────  ╨       ╨  ╙────╜      ╨     ╨  ╨        ╙────╜   ╙──────",  // row
                                                                                             // 18
          }),
          .taunt = "No wrestler is more beautiful than I!!!",
          .tauntRow = 22,
          .cardHeading = "Mr. Beautiful!",
          .cardName = "Mr. Beautiful",
          .weightLine = "Weight: 225",
          .heightLine = "Height: 6'0",
          .ageLine = "Age: 30",
          .strengthHolds = {5, 12, 2},
          .strengthLines = {"Drop Kick", "Splash", "Super Slam"},
          .comment = "Comment from Mr. Beautiful:  You're going to get hit with a tidal wave!!!",
          .holdMessages = {{
              // 1 Atomic Knee Drop
              Message{"You broke Mr. Beautiful's tailbone with that one!!!", ""},
              // 2 Super Slam
              Message{"Mr. Beautiful is seeing stars from your SUPER SLAM! That's HIS STRENGTH!!",
                      ""},
              // 3 Sleeper Hold
              Message{"Your SLEEPER HOLD almost puts him into la la land!  He grabs the top rope,",
                      "so you let go!"},
              // 4 Clothes Line
              Message{"You almost took Mr. Beautiful's head off with that one!", ""},
              // 5 Drop Kick
              Message{"Your DROP KICK thows him out of the ring!!  That's HIS STRENGTH!", ""},
              // 6 Head Lock
              Message{"You slap a HEAD LOCK on Mr. Beautiful!", ""},
              // 7 Camel Clutch
              Message{"Your CAMEL CLUTCH almost breaks his back, but he puts his leg on the",
                      "bottom rope."},
              // 8 Figure 4 Leg Lock
              Message{"You slap a FIGURE 4 LEG LOCK on him, but he greased his legs before the",
                      "match, so he gets out"},
              // 9 Rake the Eyes
              Message{"You RAKE Mr. Beautiful's EYES.  You are a very dirty wrestler!!", ""},
              // 10 Rake the Back
              Message{"You RAKE Mr. Beautiful's BACK.  Please cut your nails!!!", ""},
              // 11 Pile Driver
              Message{"Your PILE DRIVER sends Mr. Beautiful through the bottom of the ring!!", ""},
              // 12 Splash
              Message{"You tried to SPLASH a big guy like Mr. Beautiful?  That's HIS STRENGTH!!",
                      ""},
              // 13 Flying Elbow
              Message{"Your FLYING ELBOW catches Mr. Beautiful right in the mouth.  Please help",
                      "him pick his teeth!!"},
              // 14 Kick Leg
              Message{"You KICK HIS KNEE and Mr. Beautiful drops to the ground!", ""},
              // 15 Shove Head into Turnbuckle
              Message{"You make Mr. Beautiful's head a part of the turnbuckle!!", ""},
              // 16 Throw Him out of the ring
              Message{"You THROW Mr. Beautiful OUT OF THE RING (WHAT STRENGTH!)!  Catch your",
                      "breath now!"},
              // 17 Hit Opponent with a Chair
              Message{"You HIT Mr. Beautiful WITH A METAL CHAIR, cause you couldn't find a",
                      "recliner!"},
              // 18 Full Nelson
              Message{"You slap a FULL NELSON on the big guy, but Mr. Beautiful breaks loose!", ""},
              // 19 Head Butt
              Message{"Your hard head cracks Mr. Beautiful's scull!!", ""},
              // 20 Chop
              Message{"Your CHOP was heard all over the arena!!", ""},
              // 21 Ram Head into Ring Post
              Message{"Only a vicious wrestler like you would RAM Mr. Beautiful'S HEAD INTO THE",
                      "RINGPOST.  Blood everywhere!"},
          }},
          .counterMessages = {{
              // 1 Atomic Knee Drop
              Message{"Mr. Beautiful reversed you and gave you an ATOMIC KNEE DROP!!!  OUCH!", ""},
              // 2 Super Slam
              Message{"Oh no!!  Mr. Beautiful SUPER SLAMMED you instead.", ""},
              // 3 Sleeper Hold
              Message{"Mr. Beautiful's got you in a SLEEPER HOLD!  You're fading, fading... You",
                      "get up and break free!!"},
              // 4 Clothes Line
              Message{"Mr. Beautiful hit's you with a CLOTHES LINE and about takes your head",
                      "off!"},
              // 5 Drop Kick
              Message{"Mr. Beautiful jumps up, instead, and gives you a DROP KICK!! You fly out",
                      "of the ring!"},
              // 6 Head Lock
              Message{"Mr. Beautiful puts a HEAD LOCK on you until you almost pass out!", ""},
              // 7 Camel Clutch
              Message{"Mr. Beautiful slaps the CAMEL CLUTCH on you and almost breaks your back.",
                      ""},
              // 8 Figure 4 Leg Lock
              Message{"You're now on the receiving end of a FIGURE 4 LEG LOCK and screaming for",
                      "pain. "},
              // 9 Rake the Eyes
              Message{"You can't see 'cause Mr. Beautiful just RAKED YOUR EYES!!  Thanks fighting",
                      "dirty!!"},
              // 10 Rake the Back
              Message{"Oh your acking back!  Mr. Beautiful just RAKED IT!!  Man is he a dirty",
                      "wrestler!"},
              // 11 Pile Driver
              Message{"Mr. Beautiful reverses you, turns you up-side-down, and PILE DRIVES you!!!",
                      ""},
              // 12 Splash
              Message{"Look out...Here it comes....SPLASH!!!  You just got hit like a tidal",
                      "wave!"},
              // 13 Flying Elbow
              Message{"Mr. Beautiful is on the top rope.  Mr. Beautiful jumps off and, oh no!",
                      "A flying elbow to your skull!"},
              // 14 Kick Leg
              Message{"Mr. Beautiful KICKS you in the knee!  You drop like a light. Pain!!!", ""},
              // 15 Shove Head into Turnbuckle
              Message{"Mr. Beautiful reverses you and RAMS YOUR already aching HEAD into the",
                      "turnbuckle!"},
              // 16 Throw Him out of the ring
              Message{"You thought you had him, but Mr. Beautiful THROWS YOU OUT OF THE RING!", ""},
              // 17 Hit Opponent with a Chair
              Message{"Mr. Beautiful's really mad now...He jumps out of the ring, GRABS A CHAIR,",
                      "and CRACKS YOUR SKULL!"},
              // 18 Full Nelson
              Message{"Did you think you could do that to Mr. Beautiful?  He grabs your arms and",
                      "gives you a FULL NELSON!"},
              // 19 Head Butt
              Message{"Mr. Beautiful HEAD BUTTS you.  Man what a hard head he has!!!", ""},
              // 20 Chop
              Message{"Mr. Beautiful turns around and gives you a KARATE CHOP to the neck.", ""},
              // 21 Ram Head into Ring Post
              Message{"Mr. Beautiful RAMS YOUR HEAD INTO THE RING POST!  Ouch!!!  You see stars!!",
                      ""},
          }},
      },
      // 6: The Destroyer. Banner: DESTROYER, 3 lines.
      OpponentProfile{
          .number = 6,
          .alertLine = "OH NO!!  It's the...",
          .bannerRow = 10,
          .bannerLines = Art({
              " ╥──╖ ╓─── ╓──┐ ┌─╥─┐ ╓──╖ ╓──╖ ╥   ╥ ╓─── ╓──╖",  // row 10
              " ║  ║ ╟──  ╙──╖   ║   ╟─╥╜ ║  ║ ╙─╥─╜ ╟──  ╟─╥╜",  // row 11
              " ╨──╜ ╙─── └──╜   ╨   ╨ ╨  ╙──╜   ╨   ╙─── ╨ ╨ ",  // row 12
          }),
          .taunt = "Destroy is a light word for what I'm going to do to you!!!",
          .tauntRow = 17,
          .cardHeading = "The Destroyer!",
          .cardName = "The Destroyer",
          .weightLine = "Weight: 450",
          .heightLine = "Height: 7'1",
          .ageLine = "Age: 30",
          .strengthHolds = {1, 16, 3},
          .strengthLines = {"Atomic Knee Drop", "Throwing Opponent out of Ring", "Sleeper Hold"},
          .comment = "Comment from The Destroyer:  I'm going to put you to sleep!!!",
          .holdMessages = {{
              // 1 Atomic Knee Drop
              Message{"",
                      "You broke The Destroyer's tailbone with that one! That's his strength!!"},
              // 2 Super Slam
              Message{"The Destroyer is seeing stars from your SUPER SLAM! Didn't think you could",
                      "pick him up, huh!?!"},
              // 3 Sleeper Hold
              Message{"Your SLEEPER HOLD almost puts him into la la land!  He grabs the top rope,",
                      "so you let go!  That's his strength!!!"},
              // 4 Clothes Line
              Message{"You almost took The Destroyer's head off with that one!", ""},
              // 5 Drop Kick
              Message{"Your DROP KICK thows him out of the ring!!", ""},
              // 6 Head Lock
              Message{"You slap a HEAD LOCK on The Destroyer and squeeze his brains out!!", ""},
              // 7 Camel Clutch
              Message{"Your CAMEL CLUTCH almost breaks his back, but he puts his leg on the",
                      "bottom rope."},
              // 8 Figure 4 Leg Lock
              Message{"You slap a FIGURE 4 LEG LOCK on him, but he greased his legs before the",
                      "match, so he gets out."},
              // 9 Rake the Eyes
              Message{"You RAKE The Destroyer's EYES.  You are a very dirty wrestler!!", ""},
              // 10 Rake the Back
              Message{"You RAKE The Destroyer's BACK.  Please cut your nails!!!", ""},
              // 11 Pile Driver
              Message{"Your PILE DRIVER sends The Destroyer through the bottom of the ring!!", ""},
              // 12 Splash
              Message{"You tried to SPLASH a big guy like The Destroyer?  You get points just",
                      "for guts!!"},
              // 13 Flying Elbow
              Message{"Your FLYING ELBOW catches The Destroyer right in the mouth.  Please help",
                      "him pick up his teeth!!"},
              // 14 Kick Leg
              Message{"You KICK HIS KNEE and The Destroyer drops to the ground!", ""},
              // 15 Shove Head into Turnbuckle
              Message{"You make The Destroyer's head a part of the turnbuckle!!", ""},
              // 16 Throw Him out of the ring
              Message{"You THROW The Destroyer OUT OF THE RING (WHAT STRENGTH!)!  Catch your",
                      "breath now.  That's his strength!!!"},
              // 17 Hit Opponent with a Chair
              Message{"You HIT The Destroyer WITH A METAL CHAIR, cause you couldn't find a",
                      "recliner!"},
              // 18 Full Nelson
              Message{"You slap a FULL NELSON on the big guy, but The Destroyer breaks loose!", ""},
              // 19 Head Butt
              Message{"Your hard head cracks The Destroyer's scull!!", ""},
              // 20 Chop
              Message{"Your CHOP was heard all over the arena!!", ""},
              // 21 Ram Head into Ring Post
              Message{"Only a vicious wrestler like you would RAM The Destroyer'S HEAD INTO THE",
                      "RINGPOST.  Blood everywhere!"},
          }},
          .counterMessages = {{
              // 1 Atomic Knee Drop
              Message{"The Destroyer reversed you and gave you an ATOMIC KNEE DROP!!!  OUCH!", ""},
              // 2 Super Slam
              Message{"Oh no!!  The Destroyer SUPER SLAMMED you instead.", ""},
              // 3 Sleeper Hold
              Message{"The Destroyer's got you in a SLEEPER HOLD!  You're fading, fading... You",
                      "get up and break free!!"},
              // 4 Clothes Line
              Message{"The Destroyer hits you with a CLOTHES LINE and about takes your head off!",
                      ""},
              // 5 Drop Kick
              Message{"The Destroyer jumps up, instead, and gives you a DROP KICK!! You fly out",
                      "of the ring!"},
              // 6 Head Lock
              Message{"The Destroyer puts a HEAD LOCK on you until you almost pass out!", ""},
              // 7 Camel Clutch
              Message{"The Destroyer slaps the CAMEL CLUTCH on you and almost breaks your back.",
                      ""},
              // 8 Figure 4 Leg Lock
              Message{"You're now on the receiving end of a FIGURE 4 LEG LOCK and screaming for",
                      "pain. "},
              // 9 Rake the Eyes
              Message{"You can't see 'cause The Destroyer just RAKED YOUR EYES!!  Thanks fighting",
                      "dirty!!"},
              // 10 Rake the Back
              Message{"Oh your acking back!  The Destroyer just RAKED IT!!  Man is he a dirty",
                      "wrestler!"},
              // 11 Pile Driver
              Message{"The Destroyer reverses you, turns you up-side-down, and PILE DRIVES you!!",
                      ""},
              // 12 Splash
              Message{"Look out...Here it comes...SPLASH!!!  You just got hit like a tidal wave!",
                      ""},
              // 13 Flying Elbow
              Message{"The Destroyer is on the top rope.  The Destroyer jumps off and, oh no!",
                      "A flying elbow to your skull!"},
              // 14 Kick Leg
              Message{"The Destroyer KICKS you in the knee!  You drop like a light. Pain!!!", ""},
              // 15 Shove Head into Turnbuckle
              Message{"The Destroyer reverses you and RAMS YOUR already aching HEAD into the",
                      "turnbuckle! "},
              // 16 Throw Him out of the ring
              Message{"You thought you had him, but The Destroyer THROWS YOU OUT OF THE RING!", ""},
              // 17 Hit Opponent with a Chair
              Message{"The Destroyer's really mad now...He jumps out of the ring, GRABS A CHAIR,",
                      "and CRACKS YOUR SKULL!"},
              // 18 Full Nelson
              Message{"Did you think you could do that to The Destroyer?  He grabs your arms and",
                      "gives you a FULL NELSON!"},
              // 19 Head Butt
              Message{"The Destroyer HEAD BUTTS you.  Man what a hard head he has!!!", ""},
              // 20 Chop
              Message{"The Destroyer turns around and gives you a KARATE CHOP to the neck.", ""},
              // 21 Ram Head into Ring Post
              Message{"The Destroyer RAMS YOUR HEAD INTO THE RING POST!  Ouch!!  You see stars!!",
                      ""},
          }},
      },
  };
}

}  // namespace

// Gives the whole table, in number order from index 0, so opponent 1 is element 0. The reference
// is to one shared table that lives until the program ends: callers may keep it, or references
// into it, without copying, and being const it gives them no way to alter an opponent for a later
// match.
const std::array<OpponentProfile, OpponentCount>& Opponents() {
  // Being a local static, the table is built when control first gets here and not at program
  // start, so code that runs during the start-up of other static objects can already ask for it.
  // The language makes that first construction happen once even if several threads arrive
  // together. If building it throws, the static counts as not yet built and the next call tries
  // again.
  static const std::array<OpponentProfile, OpponentCount> profiles = MakeOpponents();
  // Returning a reference is sound here because the table is static; an ordinary local would be
  // gone by the time the caller read it. Later calls come straight to this point and cost no
  // rebuilding of the texts.
  return profiles;
}

// Finds an opponent by his number, counted from 1 as in the number field of his entry. The field
// itself is not looked at: the place in the table decides, so entries must stay in number order,
// and a new one belongs at the end with the next number. Swapping two entries would give each
// number the other's banner, card and messages without any error. The result refers into the
// shared table and stays valid for the rest of the program.
const OpponentProfile& OpponentByNumber(int number) {
  // The check must come before the indexing, because operator[] of std::array does not check its
  // index: 0 would become -1 and, converted to an unsigned size, a place far outside the table. A
  // bad number is thrown as a DoorFailure and not answered with an empty profile, unlike HoldName
  // and BaseHoldValue, which return an empty name or 0 for a number out of range. Callers
  // therefore never get a profile for a number that has none.
  if (number < 1 || number > OpponentCount) throw DoorFailure{ErrorCode::IllegalFunctionCall};
  // Numbers start at 1 and indexes at 0: number 1 reads element 0, Hairy Larry, and number 3 reads
  // element 2, APEMAN. Going through Opponents() means that a lookup may be the very first use of
  // the table, with no separate set-up call needed before it.
  return Opponents()[number - 1];
}

}  // namespace ringmarch
