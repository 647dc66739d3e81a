#!/usr/bin/env python3
"""Mends the type offsets that widl writes for [out] pointer-to-pointer parameters of a stubless proxy.

widl (7.0, 8.0) in -Oif mode points such a parameter past its own top-level ref pointer, onto the inner pointer or
the array behind it, when the pointee is a [string] that it emitted after the ref pointer (LPWSTR *, LPWSTR **).
The stub then unmarshals one level too deep: the string comes back NULL or the call fails with bad stub data.

A top-level [out] parameter that is neither a base type nor a simple ref pointer is always described by an FC_RP
entry. When its offset lands on something else, the FC_RP entry that leads to it through a chain of adjacent pointer
entries (each pointing at the entry right after it) is the right one. Parameters already on an FC_RP entry, [in]
parameters and simple refs (such as [in, string] LPCWSTR, whose offset rightly names the string itself) are left
alone. A wrong offset without such a chain stops the build: the generated code has a shape this step does not know.

usage: fix_proxy_string_offsets.py INPUT_p.c OUTPUT_p.c [--report]
"""
import re
import sys

FC_RP, FC_UP, FC_OP = 0x11, 0x12, 0x13
FC_SIMPLE_POINTER = 0x08

FLAG_OUT = 0x0010
FLAG_BASE_TYPE = 0x0040
FLAG_SIMPLE_REF = 0x0100

ENTRY_COMMENT = re.compile(r"^/\*\s*(\d+)\b")
PROC_COMMENT = re.compile(r"^/\*\s*\d+\s+\(procedure\s+([\w:]+)\)\s*\*/")
PARAM_COMMENT = re.compile(r"^/\*\s*\d+\s+\(parameter\s+(\w+)\)\s*\*/")
SHORT = re.compile(r"NdrFcShort\(\s*(0x[0-9a-fA-F]+|\d+)\s*\)")
TYPE_OFFSET_LINE = re.compile(r"^(\s*)NdrFcShort\(\s*(0x[0-9a-fA-F]+|\d+)\s*\),\s*/\*\s*type offset = \d+\s*\*/\s*$")


class GeneratedShapeError(Exception):
    pass


def section(lines, name):
    """Line range (first, end) of the body of a format string array called `name`."""
    for i, line in enumerate(lines):
        if name in line and "=" in line:
            for j in range(i + 1, len(lines)):
                if lines[j].startswith("};"):
                    return i + 1, j
    raise GeneratedShapeError(f"no {name} in the generated file")


def type_format_bytes(lines, first, end):
    """The bytes of the type format string; entry comments must agree with the running offset."""
    data = bytearray()
    for line in lines[first:end]:
        stripped = line.strip()
        mark = ENTRY_COMMENT.match(stripped)
        if mark and int(mark.group(1)) != len(data):
            raise GeneratedShapeError(f"type format comment {mark.group(1)} found at offset {len(data)}")
        code = stripped.split("/*", 1)[0]
        for token in (t.strip() for t in code.split(",")):
            if not token:
                continue
            if token.startswith("NdrFcShort("):
                value = int(SHORT.match(token).group(1), 0) & 0xFFFF
                data += value.to_bytes(2, "little")
            elif token.startswith("NdrFcLong("):
                value = int(token[len("NdrFcLong("):-1], 0) & 0xFFFFFFFF
                data += value.to_bytes(4, "little")
            else:
                data.append(int(token, 0) & 0xFF)
    return bytes(data)


def relative(data, at):
    return int.from_bytes(data[at:at + 2], "little", signed=True)


def owning_ref_pointer(data, offset):
    """The FC_RP entry whose chain of adjacent pointer entries ends at `offset`, or None."""
    entry = offset - 4
    while entry >= 0 and data[entry] in (FC_RP, FC_UP, FC_OP):
        if data[entry + 1] & FC_SIMPLE_POINTER or relative(data, entry + 2) != 2:
            return None
        if data[entry] == FC_RP:
            return entry
        entry -= 4
    return None


def mend(text):
    lines = text.split("\n")
    tfirst, tend = section(lines, "__MIDL_TypeFormatString")
    # The array body opens with "0," (the pad member) and "{" lines; only the inner lines are format bytes.
    body = [i for i in range(tfirst, tend) if lines[i].strip() not in ("0,", "{", "}")]
    data = type_format_bytes(lines, body[0], body[-1] + 1)
    pfirst, pend = section(lines, "__MIDL_ProcFormatString")

    moved = []
    procedure = "?"
    i = pfirst
    while i < pend:
        stripped = lines[i].strip()
        proc = PROC_COMMENT.match(stripped)
        if proc:
            procedure = proc.group(1)
        param = PARAM_COMMENT.match(stripped)
        if param:
            flags = int(SHORT.search(lines[i + 1]).group(1), 0)
            typed = not flags & FLAG_BASE_TYPE
            if typed and flags & FLAG_OUT and not flags & FLAG_SIMPLE_REF:
                found = TYPE_OFFSET_LINE.match(lines[i + 3])
                if not found:
                    raise GeneratedShapeError(f"{procedure} {param.group(1)}: no type offset line")
                offset = int(found.group(2), 0)
                if data[offset] != FC_RP:
                    right = owning_ref_pointer(data, offset)
                    if right is None:
                        raise GeneratedShapeError(
                            f"{procedure} {param.group(1)}: offset {offset} is no ref pointer and none leads to it")
                    lines[i + 3] = f"{found.group(1)}NdrFcShort(0x{right:x}),\t/* type offset = {right} */"
                    moved.append((procedure, param.group(1), offset, right))
            i += 4
            continue
        i += 1
    return "\n".join(lines), moved


def main(argv):
    if len(argv) not in (3, 4) or (len(argv) == 4 and argv[3] != "--report"):
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        text = f.read()
    try:
        fixed, moved = mend(text)
    except GeneratedShapeError as e:
        sys.stderr.write(f"{argv[1]}: {e}\n")
        return 1
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(fixed)
    if len(argv) == 4:
        for procedure, param, old, new in moved:
            print(f"{procedure} {param} {old} -> {new}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
