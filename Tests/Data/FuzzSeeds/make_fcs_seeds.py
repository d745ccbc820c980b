#!/usr/bin/env python3
"""Writes the seed files of the FCS fuzz targets (fuzz_fcs, fuzz_fcs_data) into
the fcs/ folder next to this script: small files with two data sets (sound and
damaged in the second set's HEADER, TEXT, delimiter, counts or offsets),
damaged float descriptions, a 2^32 range with the top bit set, DATA ending
before it begins, DATA far longer than its events, a $BYTEORD that names no
order, and a file without $BYTEORD whose last 16-bit parameter is 0.

    python3 Tests/Data/FuzzSeeds/make_fcs_seeds.py
    build-fuzz/fuzz_fcs_data build-fuzz/corpus-fcs Tests/Data/FuzzSeeds/fcs
"""
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fcs")


def build(keywords, data, version=b"FCS3.0    ", data_begin=None, data_end=None):
    """HEADER, TEXT from (key, value) pairs with '/' delimiters, DATA."""
    text = b"/" + b"".join(k.encode() + b"/" + v.encode() + b"/" for k, v in keywords)
    begin = 58 + len(text)
    end = begin + len(data) - 1
    if data_begin is None:
        data_begin = begin
    if data_end is None:
        data_end = end
    header = version + b"".join(b"%8d" % n for n in (58, 58 + len(text) - 1, data_begin, data_end, 0, 0))
    return header + text + data


def parms(datatype, byteord, tot, widths):
    k = [("$DATATYPE", datatype), ("$MODE", "L"), ("$PAR", str(len(widths))), ("$TOT", str(tot))]
    if byteord:
        k.append(("$BYTEORD", byteord))
    for i, (bits, rng) in enumerate(widths, 1):
        k += [("$P%dN" % i, "P%d" % i), ("$P%dB" % i, str(bits)), ("$P%dR" % i, str(rng)), ("$P%dE" % i, "0,0")]
    return k


def two_sets(second_keywords, second_data, second_header=None):
    first_kw = parms("I", "4,3,2,1", 2, [(16, 1024), (16, 1024)])
    first_kw += [("$SYS", "CXP 2.2"), ("$NEXTDATA", "0000000000")]
    first_data = struct.pack(">4H", 1, 2, 3, 4)
    one = build(first_kw, first_data, version=b"FCS2.0    ")
    one = one.replace(b"0000000000", b"%010d" % len(one))
    two = build(second_keywords, second_data) if second_header is None else second_header
    return one + two


def second(damage=()):
    k = parms("I", "1,2,3,4", 2, [(32, 1048576), (32, 1048576)])
    for key, value in damage:
        for i, (kk, _) in enumerate(k):
            if kk == key:
                k[i] = (key, value)
                break
        else:
            k.insert(0, (key, value))
    return k


def main():
    os.makedirs(HERE, exist_ok=True)
    wide = struct.pack("<4I", 0x01000011, 0x02000022, 0x01000033, 0x02000044)
    floats = struct.pack(">6f", 1.0, 2.0, 20.0, 21.0, 300.0, 301.0)
    seeds = {
        "two_sets.fcs": two_sets(second(), wide),
        "two_sets_second_datatype_damaged.fcs": two_sets(second([("$DATATYPE", "X")]), wide),
        "two_sets_second_pdp11.fcs": two_sets(second([("$BYTEORD", "3,4,1,2")]), wide),
        "two_sets_second_enddata_beyond.fcs": two_sets(
            second([("$BEGINDATA", "100"), ("$ENDDATA", "99999")]), wide),
        "two_sets_second_header_damaged.fcs": two_sets(None, None, second_header=b"FCS9.9    garbage"),
        "two_sets_second_delimiter_damaged.fcs": two_sets(
            None, None, second_header=build(second(), wide)[:58] + b"|" + build(second(), wide)[59:]),
        "two_sets_second_par_undescribed.fcs": two_sets(second([("$PAR", "3")]), wide),
        "two_sets_second_tot_beyond_data.fcs": two_sets(second([("$TOT", "9")]), wide),
        "data_longer_than_events.fcs": build(parms("I", "4,3,2,1", 1, [(16, 1024)]), bytes(6000)),
        "byteord_names_no_order.fcs": build(parms("I", "9,9", 2, [(16, 1024)]), struct.pack(">2H", 1, 2)),
        "float_no_bits.fcs": build(
            [(k, v) for k, v in parms("F", "4,3,2,1", 3, [(32, 1024), (32, 1024)]) if k != "$P1B"], floats),
        "float_bits_0_range_0.fcs": build(parms("F", "4,3,2,1", 3, [(0, 0), (32, 1024)]), floats),
        "range_2_to_32_top_bit.fcs": build(parms("I", "1,2,3,4", 2, [(32, 4294967296)]),
                                           struct.pack("<2I", 0xFFFFFFFF, 0x80000001)),
        "data_end_before_begin.fcs": None,
        "no_byteord_time_zero.fcs": build(parms("I", None, 3, [(16, 1024), (8, 256), (16, 1024)]),
                                          struct.pack(">HBH", 3, 5, 0) + struct.pack(">HBH", 700, 5, 0)
                                          + struct.pack(">HBH", 1022, 5, 0)),
    }
    sound = build(parms("I", "4,3,2,1", 5, [(16, 1024)]), struct.pack(">2H", 1, 2))
    begin = int(sound[26:34])
    seeds["data_end_before_begin.fcs"] = sound[:34] + b"%8d" % (begin - 1) + sound[42:]
    for name, data in seeds.items():
        with open(os.path.join(HERE, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
