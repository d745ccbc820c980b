#!/usr/bin/python3
"""The numpy way of reading FCS list-mode DATA, to compare with bench_fcs_decode.

Reads the HEADER and TEXT (split on its delimiter in one call), then takes
the DATA segment with np.frombuffer in the file's byte order and data type,
and masks integer values by the range ($PnR rounded up to a power of two),
as numpy-based readers do, and returns that array (a view of the file's
bytes for reals). Prints the best of five warm reads per file.

    fcs_numpy_reader.py FILE...            time the reads of the files
    fcs_numpy_reader.py --make FOLDER      write the two large synthetic files
                                           of bench_fcs_decode (2,000,000 events
                                           x 20 parameters: 32-bit reals, and
                                           16-bit integers with $PnR 1024)

Needs Debian's python3-numpy; not part of the product or its tests.
"""
import os
import sys
import time

import numpy as np


def read_text(raw):
    header = raw[:58].decode("ascii")
    text_begin, text_end = int(header[10:18]), int(header[18:26])
    data_begin, data_end = int(header[26:34] or 0), int(header[34:42] or 0)
    text = raw[text_begin:text_end + 1].decode("latin-1")
    # Split on the delimiter in one call, a doubled delimiter standing for
    # the character itself (held meanwhile as a character beyond latin-1,
    # which the decoded TEXT cannot hold); what follows the last delimiter
    # is padding.
    delimiter = text[0]
    body = text[1:].replace(delimiter * 2, "\ue000")
    tokens = body.split(delimiter)[:-1]
    if "\ue000" in body:
        tokens = [t.replace("\ue000", delimiter) for t in tokens]
    keywords = {tokens[k].upper(): tokens[k + 1] for k in range(0, len(tokens) - 1, 2)}
    if data_begin == 0:
        data_begin = int(keywords["$BEGINDATA"])
        data_end = int(keywords["$ENDDATA"])
    return keywords, data_begin, data_end


def read_fcs(path):
    with open(path, "rb") as f:
        raw = f.read()
    keywords, begin, end = read_text(raw)
    parameters = int(keywords["$PAR"])
    events = int(keywords["$TOT"])
    order = "<" if keywords.get("$BYTEORD", "1,2,3,4").strip().startswith("1") else ">"
    kind = keywords["$DATATYPE"].strip().upper()
    bits = int(keywords["$P1B"])
    if kind == "F":
        dtype = np.dtype(order + "f4")
    elif kind == "D":
        dtype = np.dtype(order + "f8")
    else:
        dtype = np.dtype(order + {16: "u2", 32: "u4", 8: "u1"}[bits])
    values = np.frombuffer(raw, dtype=dtype, count=events * parameters, offset=begin)
    values = values.reshape(events, parameters)
    if kind == "I":
        ranges = np.array([int(float(keywords["$P%dR" % (p + 1)])) for p in range(parameters)], dtype=np.uint64)
        masks = (np.uint64(1) << np.ceil(np.log2(np.maximum(ranges, 1))).astype(np.uint64)) - np.uint64(1)
        values = values & masks.astype(values.dtype)
    return values


def make_files(folder):
    rng = np.random.default_rng(1)
    events, parameters = 2_000_000, 20
    paths = []
    for name, dtype, datatype, bits, rng_value in (
            ("float-le-2000000.fcs", np.dtype("<f4"), "F", 32, 262144),
            ("int16-le-2000000-1024.fcs", np.dtype("<u2"), "I", 16, 1024)):
        if datatype == "F":
            data = rng.random((events, parameters), dtype=np.float32) * np.float32(262144)
        else:
            data = rng.integers(0, 1 << 16, size=(events, parameters), dtype=np.uint16)
        data = data.astype(dtype)
        text = "/$BYTEORD/1,2,3,4/$DATATYPE/%s/$MODE/L/$PAR/%d/$TOT/%d/$BEGINDATA/%%12d/$ENDDATA/%%12d/" % (
            datatype, parameters, events)
        for p in range(1, parameters + 1):
            text += "$P%dN/P%d/$P%dB/%d/$P%dR/%d/$P%dE/0,0/" % (p, p, p, bits, p, rng_value, p)
        text_end = 58 + len(text % (0, 0)) - 1
        begin = (text_end // 256 + 1) * 256
        end = begin + data.nbytes - 1
        text = text % (begin, end)
        header = "FCS3.0    %8d%8d%8d%8d%8d%8d" % (58, text_end, 0, 0, 0, 0)
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(header.encode("ascii"))
            f.write(text.encode("ascii"))
            f.write(b" " * (begin - 58 - len(text)))
            f.write(data.tobytes())
        paths.append(path)
    return paths


def main(argv):
    if len(argv) >= 2 and argv[0] == "--make":
        for path in make_files(argv[1]):
            print(path)
        return 0
    for path in argv:
        read_fcs(path)   # warm the page cache
        best = min(timing(path) for _ in range(5))
        shape = read_fcs(path).shape
        print("%-60s %8.1f ms  %d events x %d parameters  %.0f MB/s" % (
            os.path.basename(path), best * 1e3, shape[0], shape[1], os.path.getsize(path) / best / 1e6))
    return 0


def timing(path):
    start = time.perf_counter()
    read_fcs(path)
    return time.perf_counter() - start


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
