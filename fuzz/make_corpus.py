#!/usr/bin/env python3
"""Makes the seed corpora of fuzz/corpus/ from the test fixtures and a few
cases made by hand. Each seed is laid out as its target reads its input (see
the comment at the top of fuzz/<target>.cpp). Inputs that found a fault are
added by hand as found-*; this script leaves those alone."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
FIX = os.path.join(HERE, "..", "tests", "fixtures")


def fixture(rel):
    with open(os.path.join(FIX, rel), "rb") as f:
        return f.read()


def seed(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# dropfile: the kind's number, then the file (fuzz/dropfile.cpp's order).
kinds = ["door_sys/DOOR.SYS", "callinfo/CALLINFO.BBS", "chain/CHAIN.TXT", "dorinfo/DORINFO1.DEF",
         "sfdoors/SFDOORS.DAT", None, "door32/door32.sys"]
for n, rel in enumerate(kinds):
    if rel:
        seed("dropfile", "seed-" + os.path.basename(rel).lower(), bytes([n]) + fixture("dropfiles/" + rel))
seed("dropfile", "seed-userinfo.dat",
     bytes([5]) + fixture("dropfiles/userinfo/door.sys") + b"\0" + fixture("dropfiles/userinfo/USERINFO.DAT"))
seed("dropfile", "seed-chain-21-lines", bytes([2]) + b"\r\n".join(fixture("dropfiles/chain/CHAIN.TXT").split(b"\r\n")[:21]))
seed("dropfile", "seed-dorinfo-13-lines", bytes([3]) + fixture("dropfiles/dorinfo/DORINFO1.DEF") + b"-1\r\n")
seed("dropfile", "seed-pcboard.sys", bytes([7]) + fixture("dropfiles/pcboard/PCBOARD.SYS") + b"tail")
seed("dropfile", "seed-pcboard-hangup", bytes([8]) + fixture("dropfiles/pcboard/PCBOARD.SYS"))
seed("dropfile", "seed-users.sys", bytes([9]) + fixture("dropfiles/users_sys/USERS.SYS"))
seed("dropfile", "seed-users-record", bytes([10]) + fixture("dropfiles/pcboard/main/USERS")[:400])
# The PCBoard files, the caller's record moved to the users file's first.
def first_record(pcboard_sys, users):
    n = pcboard_sys[23] | pcboard_sys[24] << 8
    return pcboard_sys[:23] + b"\x01\x00" + pcboard_sys[25:], users[(n - 1) * 400:n * 400]
pcb, users = first_record(fixture("dropfiles/pcboard/PCBOARD.SYS"), fixture("dropfiles/pcboard/main/USERS"))
seed("dropfile", "seed-pcboard-files", bytes([12]) + pcb + users)
seed("dropfile", "seed-pcboard-files-hangup", bytes([11]) + pcb + users)
pcb, users = first_record(fixture("dropfiles/users_sys/PCBOARD.SYS"), fixture("dropfiles/users_sys/main/USERS"))
seed("dropfile", "seed-users-sys-files", bytes([13]) + pcb + fixture("dropfiles/users_sys/USERS.SYS")[:258] + users)
seed("dropfile", "seed-pcboard.dat", bytes([10]) + fixture("dropfiles/pcboard/PCBOARD.DAT")[:600])

# users_dat: the caller's name, NUL, Users.dat.
roster = fixture("visit/Users.dat")
name = roster[:25].rstrip()
seed("users_dat", "seed-known", name + b"\0" + roster)
seed("users_dat", "seed-new", b"NEW CALLER\0" + roster + b"PARTIAL")
seed("users_dat", "seed-empty", b"JOHN SMITH\0")
seed("users_dat", "seed-top-score", name + b"\0" + roster[:64] + b"\xff\x7f")

# top_ten: the file's choice, the score (little-endian), name, NUL, the file.
seed("top_ten", "seed-full-list", b"\x00\xf4\x01JOHN SMITH\0" + fixture("topten/full-list/RGM31.BUL"))
seed("top_ten", "seed-fresh", b"\x00\xf4\x01JOHN SMITH\0" + fixture("visit/RGM31.BUL"))
seed("top_ten", "seed-old-list", b"\x01\xe8\x03JOHN SMITH\0SCORES.BLT\r\n 3000 ,BIG ONE\r\n 500 ,SMALL ONE\r\n")
seed("top_ten", "seed-old-beside-current", b"\x83\x00\x00ANN\0RGM3.BLT, 700 ,ANN, 2600 ,BOB\x1a")
seed("top_ten", "seed-damaged", b"\x40\x01\x00X\0short")
seed("top_ten", "seed-hostile-names", b"\x00\xd0\x07JAN\x01ROE\0RGM31.BLT\r\n 2400 ,\x1b]0;PWNED\x07\r\n"
     b" 1500 ,JAN\x01ROE\r\n 900 ,\x1b[5iPRINTER\x1b[4i\r\n 800 ,BIG\x1b[2J\x9b2JJIM\r\n")
seed("top_ten", "seed-folder-and-nul", b"\x00\xf4\x01ANN\0.\r\n 700 ,BOB\r\n")
seed("top_ten", "seed-nul-in-name", b"\x00\xf4\x01ANN\0TOP\0.BLT\r\n 700 ,BOB\r\n")

# heavy_dat: choices, name, NUL, comment, NUL, Heavy.dat.
ladder = fixture("title/Heavy.dat")
seed("heavy_dat", "seed-ladder", b"\x02" + ladder[:25].rstrip() + b"\0Come and get it\0" + ladder)
seed("heavy_dat", "seed-newcomer", b"\x00JOHN SMITH\0\0" + ladder + b"tail")
seed("heavy_dat", "seed-empty", b"\x01JOHN SMITH\0first\0")

# heavy_log: choices, caller, NUL, opponent, NUL, Heavy.log.
seed("heavy_log", "seed-history", b"\x31JOHN \"J\" SMITH\0THE\tBRUTE\0" + fixture("title/history-Heavy.log"))
seed("heavy_log", "seed-today", b"\x2dJOHN SMITH\0ANN\0" + fixture("title/Heavy.log"))
seed("heavy_log", "seed-old-lines", b"\x13A\0B\0\"X\",\"defeated\",\"Y\"\r\n\r\nbroken, line\x1b[2J\r\n")

# player_hlp: choices, then the file.
seed("player_hlp", "seed-plain", b"\x40" + b"".join(b"Line %d of the instructions\r\n" % i for i in range(30)))
seed("player_hlp", "seed-ansi", b"\x21\x1b[2J\x1b[1;33mRINGMARCH\x1b[0m\r\n" + b"x" * 200 + b"\n\x1a junk")

# ansi: choice, then the bytes.
seed("ansi", "seed-bulletin", b"\x01" + fixture("visit/RGM31G.BLT"))
seed("ansi", "seed-sequences", b"\x03\x1b[5;10H\x1b[1;5;31;44mX\x1b[s\x1b[2J\x1b[u\x1b[K\x1b[3A\x1b[99B"
     b"\x1b[7mrev\x1b[27m\x1b[22;25m\x1b[39;49m\x07\t\x08\x1b[?25l\x1b[1;99999999f\x1b[=3h\x1b(B")

# key_decoder: pairs of byte and time before it.
def keys(seq, gap=0):
    return b"".join(bytes([b, gap]) for b in seq)
seed("key_decoder", "seed-xterm", keys(b"\x1b[A\x1b[15~\x1bOP\x1b[1;5B\x1b[[A") + keys(b"\x1b", 10) + keys(b"x\r\n"))
seed("key_decoder", "seed-utf8-alt", keys("é€".encode()) + keys(b"\x1bx\xe9\x1b\x1b[") + keys(b"a", 200))

# input: limit, time-out choice, events.
seed("input", "seed-typing", b"\x0a\x01hello\r\xff\x00\xff\x07wor\x08ld\r")
seed("input", "seed-sysop", b"\x00\x08\xfea\xfe\rabc\xff\x05\xfex\xfe\x1b\r\xfd")
seed("input", "seed-time", b"\x01\x00\xff\x08\xff\x08\xff\x09")

# config: the command tail, NUL, the configuration.
seed("config", "seed-door-sys", b"ring.cfg /2\0/srv/bbs/node1/DOOR.SYS\r\nThe Dungeon BBS\r\nSally\r\nSysop\r\n")
seed("config", "seed-short", b"  a/b /x \0only\nthree\rlines")
seed("config", "seed-blanks", b"/9\0  dorinfo1.def  \n  BBS  \n\n\n\x1amore")

# command_line: arguments separated by NUL.
seed("command_line", "seed-run", b"--port\0/dev/ttyUSB0\0--no-console\0ring.cfg\0/2")
seed("command_line", "seed-errors", b"--stdio\0--port\0x\0ring.cfg")
seed("command_line", "seed-after", b"ring.cfg\0-x\0\0--help")
seed("command_line", "seed-ways-in",
     b"--connect\0[::1]:2323\0--telnet\0--charset\0utf8\0ring.cfg")

# caller_line: a seed for the split, then the client's bytes (telnet and UTF-8).
seed("caller_line", "seed-negotiation",
     b"\x03\xff\xfd\x01\xff\xfd\x03\xff\xfb\x18\xff\xfa\x18\x00xterm\xff\xf0Y\r\x00")
seed("caller_line", "seed-utf8-keys", b"\x05Ren\xc3\xa9e\r\n\xe2\x95\x90\xff\xff\xf0\x9f\x98\x80")
seed("caller_line", "seed-output", b"\x07\x1b[1;31m\xc9\xcd\xbb\x10\x11\xff\x1b[0m\x18\r\n")

# probe: flags (1 telnet, 2 UTF-8, 4 flood), the flood's speed, then the
# caller's bytes: as pieces (delay in 1/64 s, length, bytes) or the flood.
def pieces(*ps):
    return b"".join(bytes([d, len(b)]) + b for d, b in ps)
seed("probe", "seed-report", b"\x00\x00" + pieces((64, b"\x1b[24;80R")))
seed("probe", "seed-key-then-report", b"\x00\x00" + pieces((16, b"x"), (48, b"\x1b[2"), (8, b"4;80R")))
seed("probe", "seed-late-report", b"\x00\x00" + pieces((100, b"\x1b[24;"), (100, b"80R")))
seed("probe", "seed-flood", b"\x04\x00\x01\x02\t")
seed("probe", "seed-telnet-nop-flood", b"\x05\x03\xff\xf1")
seed("probe", "seed-telnet-storm", b"\x05\x07\xff\xfe\x01\xff\xfd\x01")
seed("probe", "seed-utf8-telnet-report", b"\x03\x00" + pieces((10, b"\xff\xfd\x18\xc3\xa9"), (20, b"\x1b[24;80R")))
seed("probe", "seed-utf8-flood", b"\x06\x01\x80\xff\xf1")

# admin: which files exist (a bit each: Users.dat, Heavy.dat, Heavy.log,
# RGM31.BUL, RGM31.BLT, RGM31G.BLT), then each as its length and bytes.
def admin_seed(name, files):
    names = ["Users.dat", "Heavy.dat", "Heavy.log", "RGM31.BUL", "RGM31.BLT", "RGM31G.BLT"]
    mask, body = 0, b""
    for i, n in enumerate(names):
        if n in files:
            mask |= 1 << i
            body += len(files[n]).to_bytes(2, "little") + files[n]
    seed("admin", name, bytes([mask]) + body)
visit_files = {n: fixture("visit/" + n) for n in ["Users.dat", "RGM31.BUL", "RGM31.BLT", "RGM31G.BLT"]}
admin_seed("seed-visit", dict(visit_files, **{"Heavy.dat": fixture("title/Heavy.dat"),
                                        "Heavy.log": fixture("title/history-Heavy.log")}))
admin_seed("seed-fresh", {})
admin_seed("seed-damaged", {
    "Users.dat": visit_files["Users.dat"] + b"JAN\x01ROE" + b" " * 50 + b"\x7f\x1b[2J" + b"SWEE",
    "Heavy.dat": fixture("title/Heavy.dat")[:92] + b"X" * 30,
    "Heavy.log": b"\"JO\x1b]0;owned\x07E\",\"beat\",3",
    "RGM31.BUL": b"bul\x00etins\x1b[2J.BLT\r\n 3000 ,Ann\x1b[5i\r\n 500 ,Joe\r\n",
    "RGM31G.BLT": b"\x1b[1;31;40m\x1b[11CJoe\x1b]0;owned\x07\x1b[2J\x9b2J\x1bP+q\x1b\\\r\n\x1b["})
admin_seed("seed-old-list", {"Users.dat": visit_files["Users.dat"], "RGM31.BUL": b"RGM31.BLT\r\n 2600 ,Big\r\n"})
# visit: choices, then the drop file's name, the drop file, Users.dat,
# Heavy.dat, Heavy.log, RGM31.BUL (each after its 16-bit length), then the
# caller's pieces, each a length byte and its bytes. The first piece is the
# cursor report that answers the ANSI probe.
def pieces(*answers):
    return b"".join(bytes([len(a)]) + a for a in answers)
def visit(name, choice, dropname, drop, users=b"", heavy=b"", log=b"", bul=b"", caller=b""):
    parts = [dropname, drop, users, heavy, log, bul]
    seed("visit", name, bytes([choice]) + b"".join(len(p).to_bytes(2, "little") + p for p in parts) + caller)
REPORT = b"\x1b[24;80R"
door_sys = fixture("dropfiles/door_sys/DOOR.SYS")
def joe(score):
    return b"JOE CALLER".ljust(25) + b"6'1''".ljust(10) + b"33" + b"JOLTIN JOE".ljust(25) + \
        (225).to_bytes(2, "little") + score.to_bytes(2, "little", signed=True)
ALL_HOLDS = b"".join(b"%d\r" % h for h in range(1, 22))
new_caller = pieces(REPORT, b"n", b"5'11''\r", b"30", b"m", b"Iron Mike\r", b"\r",
                    *[ALL_HOLDS] * 6, b"\r", b"n")
visit("seed-new-caller", 0, b"DOOR.SYS", door_sys, roster, b"", b"", fixture("visit/RGM31.BUL"), new_caller)
visit("seed-returning-caller-hangs-up", 4, b"", door_sys, roster + joe(1500), b"", b"",
      fixture("visit/RGM31.BUL"), pieces(REPORT, b"y", b"\r" * 3, b"\r", *[b"13\r"] * 20))
title = pieces(REPORT, b"n", b"\r", b"c", *[ALL_HOLDS] * 6, b"y", b"Next time, Moe.\r", b"e", b"\r",
               b"\r", b"\r", b"n")
visit("seed-title-match", 0, b"DOOR.SYS", door_sys, roster + joe(2600), ladder,
      fixture("title/Heavy.log"), fixture("visit/RGM31.BUL"), title)
visit("seed-title-telnet-utf8", 3, b"door.sys", door_sys, joe(3000), ladder, b"", b"",
      pieces(REPORT, b"\xff\xfd\x01\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0n",
             b"\r", b"\xc3\xa9", b"f", *[ALL_HOLDS.replace(b"\r", b"\r\x00")] * 6, b"y", b"caf\xc3\xa9 \xe2\x95\x90\r",
             b"t", b"\r", b"\xff\xff\r", b"y"))
visit("seed-no-ansi-quiet", 0, b"", door_sys, b"", b"", b"", b"",
      pieces(b"", b"n", b"6'\r", b"99", b"f", b"Big Name That Is Far Too Long For The Field\r"))
visit("seed-hostile-files", 0, b"DOOR.SYS", door_sys,
      joe(2600) + b"MIGHTY MOE".ljust(25) + b"6'8\x1b[5m".ljust(10) + b"40" +
      b"THE\x1b]0;M\x07OUNTAIN".ljust(25) + (310).to_bytes(2, "little") + (2600).to_bytes(2, "little") + b"torn",
      b"MIGHTY MOE".ljust(25) + b"\x01\x00" + b"\x1b]2;X\x07Bring it.\x1b[2J".ljust(65) +
      b"BAD\x1bNAME".ljust(25) + b"\x00\x00" + b" " * 65 + b"tail",
      b"\"A\x1b[5iB\",\"defeated\",\"C\",\"01-01-2026\",\"10:00:00\",\"x\",1,\" to \",2\r\n",
      b"RGM31.BLT\r\n 2000 ,ANN\r\n 1000 ,BOB\r\n",
      pieces(REPORT, b"y", b"\r", b"\r", b"h", *[b"22\r"], b"n", b"t", b"\r", b"\r", b"y"))
for rel, name in [("callinfo/CALLINFO.BBS", b"CALLINFO.BBS"), ("chain/CHAIN.TXT", b"CHAIN.TXT"),
                  ("dorinfo/DORINFO1.DEF", b"DORINFO1.DEF"), ("sfdoors/SFDOORS.DAT", b"SFDOORS.DAT"),
                  ("door32/door32.sys", b"DOOR32.SYS")]:
    visit("seed-" + os.path.basename(rel).lower(), 4, name, fixture("dropfiles/" + rel), roster, b"", b"",
          b"", pieces(REPORT, b"n", b"5'5''\r", b"44", b"f", b"Lou\r", b"\r", *[b"4\r"] * 10))
