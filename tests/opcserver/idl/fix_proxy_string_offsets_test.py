#!/usr/bin/env python3
"""The offset mending step on small generated-looking proxies: what it moves, what it leaves, what it refuses."""
import importlib.util
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "..", "opcserver", "idl", "fix_proxy_string_offsets.py")
loader_spec = importlib.util.spec_from_file_location("fix_proxy_string_offsets", SCRIPT)
fix = importlib.util.module_from_spec(loader_spec)
loader_spec.loader.exec_module(fix)

# Type format string as widl writes it for an [in, string] LPCWSTR (0..5) and an [out, string] LPWSTR * (6..15).
TYPES = """static const MIDL_TYPE_FORMAT_STRING __MIDL_TypeFormatString =
{
    0,
    {
        NdrFcShort(0x0),
/* 2 (LPCWSTR) */
        0x11, 0x8,\t/* FC_RP [simple_pointer] */
/*  4 */
        0x25,\t/* FC_C_WSTRING */
        0x5c,\t/* FC_PAD */
/* 6 (LPWSTR *) */
        0x11, 0x14,\t\t/* FC_RP [allocated_on_stack] [pointer_deref] */
        NdrFcShort(0x2),\t/* Offset= 2 (10) */
/* 10 (LPWSTR) */
        0x13, 0x8,\t/* FC_OP [simple_pointer] */
/* 12 */
        0x25,\t/* FC_C_WSTRING */
        0x5c,\t/* FC_PAD */
        0x0
    }
};
"""


def proxy(flags, type_offset):
    return """static const MIDL_PROC_FORMAT_STRING __MIDL_ProcFormatString =
{
    0,
    {
/* 0 (procedure IX::Method) */
        0x33,\t/* FC_AUTO_HANDLE */
/* 24 (parameter text) */
        NdrFcShort(%s),\t/* flags */
        NdrFcShort(0x4),\t/* stack offset = 4 */
        NdrFcShort(%s),\t/* type offset = %d */
        0x0
    }
};
""" % (hex(flags), hex(type_offset), type_offset) + TYPES


class MendTest(unittest.TestCase):
    def test_out_string_pointer_moves_back_onto_its_ref_pointer(self):
        text, moved = fix.mend(proxy(0x2013, 10))
        self.assertEqual([("IX::Method", "text", 10, 6)], moved)
        self.assertIn("NdrFcShort(0x6),\t/* type offset = 6 */", text)

    def test_right_offsets_and_simple_refs_stay(self):
        for flags, offset in ((0x2013, 6), (0x10B, 4), (0x000B, 4)):
            text, moved = fix.mend(proxy(flags, offset))
            self.assertEqual([], moved, (hex(flags), offset))
            self.assertEqual(proxy(flags, offset), text)

    def test_an_unknown_shape_stops_the_build(self):
        with self.assertRaises(fix.GeneratedShapeError):
            fix.mend(proxy(0x2013, 12))


if __name__ == "__main__":
    unittest.main()
