#!/usr/bin/env python3
"""Writes the expected outputs of the script library's test programs.

Each program in tests/script/lib/programs/NAME.pas is compiled by Free
Pascal in Delphi mode, with the format settings of platform/locale_settings
set at start, and run; its output becomes NAME.expected beside it. The
programs are written in the subset of Pascal that our own script language
parses, so the same files run through `qrep-cli script run` (and the
library tests run them in process in all four languages). A few
library functions that the Pascal runtime lacks or names otherwise
(NameCase, DaysInMonth of year and month, the Valid functions,
RaiseException, ExceptionMessage, locale-aware case and comparison) come
from a small unit written here.

Usage: scripts/gen_library_expected.py [--check] [PROGRAM.pas ...]
--check compares the outputs with the committed files instead of writing
them (exit status 1 on a difference, 77 when fpc is missing). Needs fpc
(Debian fp-compiler). The expected files are committed; the tests of the
library do not need fpc.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = os.path.join(ROOT, "tests", "script", "lib", "programs")
SETTINGS_H = os.path.join(ROOT, "platform", "locale_settings.h")
SETTINGS_CPP = os.path.join(ROOT, "platform", "locale_settings.cpp")


def c_char(text):
    """The byte of a C character literal such as ',' or '\\xA0'."""
    body = text[1:-1]
    if body.startswith("\\x"):
        return int(body[2:], 16)
    return ord(body.encode("latin-1").decode("unicode_escape"))


def read_settings():
    """Our default format settings, read from the platform's sources so
    that the reference programs run under the same ones."""
    header = open(SETTINGS_H, encoding="utf-8").read()
    source = open(SETTINGS_CPP, encoding="utf-8").read()
    s = {}
    for name in ("DecimalSeparator", "ThousandSeparator", "DateSeparator", "TimeSeparator"):
        m = re.search(r"char %s = ('(?:\\x[0-9A-Fa-f]{2}|\\.|[^'])');" % name, header)
        s[name] = bytes([c_char(m.group(1))])
    for name in ("ShortDateFormat", "ShortTimeFormat", "LongTimeFormat"):
        s[name] = re.search(r'AnsiString %s = "([^"]*)";' % name, header).group(1).encode("cp1251")
    for name in ("CurrencyFormat", "NegCurrFormat", "CurrencyDecimals"):
        s[name] = int(re.search(r"uint8_t %s = (\d+);" % name, header).group(1))
    for name in ("LongDateFormat", "CurrencyString"):
        s[name] = re.search(r'%s = Cp1251\("((?:[^"\\]|\\.)*)"\);' % name, source).group(1).encode("cp1251")
    for name in ("kLongMonths", "kShortMonths", "kLongDays", "kShortDays"):
        body = re.search(r"%s\[\d+\] = \{(.*?)\};" % name, source, re.S).group(1)
        s[name] = [w.encode("cp1251") for w in re.findall(r'"([^"]*)"', body)]
    return s


def pascal_string(raw):
    """A Pascal string expression of the given cp1251 bytes."""
    if not raw:
        return b"''"
    parts, text = [], b""
    for b in raw:
        if b < 32 or b == 0xA0:
            if text:
                parts.append(b"'" + text + b"'")
                text = b""
            parts.append(b"#%d" % b)
        elif b == ord("'"):
            text += b"''"
        else:
            text += bytes([b])
    if text:
        parts.append(b"'" + text + b"'")
    return b"".join(parts)


def helper_unit(s):
    lines = [
        b"unit qreplib;",
        b"{$mode delphi}{$H+}",
        b"interface",
        b"uses SysUtils, DateUtils;",
        b"function ExceptionMessage: string;",
        b"procedure RaiseException(Param: string);",
        b"function Uppercase(const s: string): string;",
        b"function Lowercase(const s: string): string;",
        b"function CompareText(const s, s1: string): Integer;",
        b"function NameCase(const s: string): string;",
        b"function DaysInMonth(nYear, nMonth: Integer): Integer;",
        b"function ValidInt(cInt: string): Boolean;",
        b"function ValidFloat(cFlt: string): Boolean;",
        b"function ValidDate(cDate: string): Boolean;",
        b"function EncodeDate(Year, Month, Day: Word): TDateTime;",
        b"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime;",
        b"implementation",
        b"type T1251 = type AnsiString(1251);",
        b"function W(const s: string): UnicodeString;",
        b"var r: RawByteString;",
        b"begin r := s; SetCodePage(r, 1251, False); Result := UnicodeString(r); end;",
        b"function A(const u: UnicodeString): string;",
        b"var x: T1251;",
        b"begin x := T1251(u); Result := x; end;",
        b"function ExceptionMessage: string;",
        b"begin",
        b"  if ExceptObject is Exception then Result := Exception(ExceptObject).Message else Result := '';",
        b"end;",
        b"procedure RaiseException(Param: string);",
        b"begin raise Exception.Create(Param); end;",
        b"function Uppercase(const s: string): string;",
        b"begin Result := A(WideUpperCase(W(s))); end;",
        b"function Lowercase(const s: string): string;",
        b"begin Result := A(WideLowerCase(W(s))); end;",
        b"function CompareText(const s, s1: string): Integer;",
        b"begin Result := WideCompareText(W(s), W(s1)); end;",
        b"function NameCase(const s: string): string;",
        b"var i: Integer;",
        b"begin",
        b"  Result := Lowercase(s);",
        b"  for i := 1 to Length(Result) do",
        b"    if (i = 1) or (Result[i - 1] = ' ') then",
        b"      Result := Copy(Result, 1, i - 1) + Uppercase(Copy(Result, i, 1)) + Copy(Result, i + 1, MaxInt);",
        b"end;",
        b"function DaysInMonth(nYear, nMonth: Integer): Integer;",
        b"begin Result := DaysInAMonth(nYear, nMonth); end;",
        # The runtime's own texts for these two name its internals; ours are the platform's.
        b"function EncodeDate(Year, Month, Day: Word): TDateTime;",
        b"begin if not TryEncodeDate(Year, Month, Day, Result) then raise EConvertError.Create('Invalid argument to date encode'); end;",
        b"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime;",
        b"begin if not TryEncodeTime(Hour, Min, Sec, MSec, Result) then raise EConvertError.Create('Invalid argument to time encode'); end;",
        b"function ValidInt(cInt: string): Boolean;",
        b"var i: Integer;",
        b"begin Result := TryStrToInt(cInt, i); end;",
        b"function ValidFloat(cFlt: string): Boolean;",
        b"var e: Extended;",
        b"begin Result := TryStrToFloat(cFlt, e); end;",
        b"function ValidDate(cDate: string): Boolean;",
        b"var d: TDateTime;",
        b"begin Result := TryStrToDate(cDate, d); end;",
        b"var i: Integer;",
        b"initialization",
        b"  DefaultSystemCodePage := 1251;",
    ]
    fs = b"  FormatSettings."
    for name in ("DecimalSeparator", "ThousandSeparator", "DateSeparator", "TimeSeparator"):
        lines.append(fs + name.encode() + b" := " + pascal_string(s[name]) + b";")
    for name in ("ShortDateFormat", "LongDateFormat", "ShortTimeFormat", "LongTimeFormat", "CurrencyString"):
        lines.append(fs + name.encode() + b" := " + pascal_string(s[name]) + b";")
    for name in ("CurrencyFormat", "NegCurrFormat", "CurrencyDecimals"):
        lines.append(fs + name.encode() + b" := %d;" % s[name])
    lines.append(fs + b"TimeAMString := '';")
    lines.append(fs + b"TimePMString := '';")
    for field, key, n in (("LongMonthNames", "kLongMonths", 12), ("ShortMonthNames", "kShortMonths", 12),
                          ("LongDayNames", "kLongDays", 7), ("ShortDayNames", "kShortDays", 7)):
        for i, word in enumerate(s[key][:n]):
            lines.append(fs + field.encode() + b"[%d] := " % (i + 1) + pascal_string(word) + b";")
    lines.append(b"  i := 0;")
    lines.append(b"end.")
    return b"\n".join(lines) + b"\n"


PROGRAM_HEAD = (b"{$mode delphi}{$H+}\n"
                b"program libtest;\n"
                b"uses cwstring, SysUtils, Math, Classes, Variants, MaskUtils, qreplib;\n")


def run_program(path, work, check):
    name = os.path.splitext(os.path.basename(path))[0]
    source = open(path, encoding="utf-8").read().encode("cp1251")
    src = os.path.join(work, "prog_" + name + ".pas")
    with open(src, "wb") as f:
        # The head takes one line: positions in fpc's messages are off by one.
        f.write(PROGRAM_HEAD.replace(b"\n", b" ") + b"\n" + source)
    exe = os.path.join(work, "prog_" + name)
    r = subprocess.run(["fpc", "-Mdelphi", "-O1", "-vew", "-Fu" + work, "-FU" + work, "-o" + exe, src],
                       capture_output=True, text=True)
    if r.returncode != 0:
        sys.exit("%s: fpc failed:\n%s" % (path, r.stdout + r.stderr))
    env = dict(os.environ, LC_ALL="C.UTF-8", LANG="C.UTF-8")
    r = subprocess.run([exe], capture_output=True, env=env, timeout=60)
    if r.returncode != 0:
        sys.exit("%s: the program failed (%d):\n%s" % (path, r.returncode, (r.stdout + r.stderr).decode("utf-8", "replace")))
    # The run-time library writes the 1251 strings as UTF-8 under a UTF-8 locale.
    out = r.stdout.decode("utf-8")
    expected = os.path.join(PROGRAMS, name + ".expected")
    if check:
        old = open(expected, encoding="utf-8").read() if os.path.exists(expected) else ""
        if old != out:
            print("%s differs from the reference compiler's output; run %s" % (expected, sys.argv[0]))
            return False
        return True
    with open(expected, "w", encoding="utf-8", newline="\n") as f:
        f.write(out)
    print("%s: %d lines" % (name + ".expected", out.count("\n")))
    return True


def main():
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    if not shutil.which("fpc"):
        print("fpc is not installed (apt-get install fp-compiler)")
        sys.exit(77 if check else 1)
    paths = args or sorted(os.path.join(PROGRAMS, p) for p in os.listdir(PROGRAMS) if p.endswith(".pas"))
    ok = True
    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "qreplib.pas"), "wb") as f:
            f.write(helper_unit(read_settings()))
        for path in paths:
            ok = run_program(path, work, check) and ok
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
