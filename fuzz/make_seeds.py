#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/corpus/<target>/) from the vectors of the
unit tests: the FT3 frames and answers, the identifier and time examples, the typed-value and
tree-stream examples, and the procedures. Run it again after changing a vector; the fuzzers add
their own finds to a scratch folder, never here."""

import os
import pathlib

HERE = pathlib.Path(__file__).resolve().parent


def hexb(text):
    return bytes.fromhex(text.replace(" ", ""))


def crc_ft3(data):
    """CRC-16/EN-13757: poly 0x3D65, init 0, not reflected, final XOR 0xFFFF."""
    crc = 0
    for b in data:
        crc ^= b << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x3D65) if crc & 0x8000 else (crc << 1)
            crc &= 0xFFFF
    return crc ^ 0xFFFF


assert crc_ft3(b"123456789") == 0xC2B7


def frame(payload, mend=True):
    """A0 26, then L and the payload in blocks of 16 with their checksums; the first block
    padded to 16 bytes."""
    stream = bytes([len(payload)]) + payload
    if len(stream) < 16:
        stream += bytes(16 - len(stream))
    out = bytearray(b"\xA0\x26")
    for i in range(0, len(stream), 16):
        block = stream[i:i + 16]
        crc = crc_ft3(block) if mend else 0
        out += block + bytes([crc >> 8, crc & 0xFF])
    return bytes(out)


def data_answer(channel, u1, u2, u3, u4, error=0, state=0, fn=0x14, code=0x01):
    words = b"".join(int(v).to_bytes(2, "little", signed=True) for v in (u1, u2, u3, u4))
    return bytes([0x88, 0xFA, 0x01, error, state, fn, code,
                  channel & 0xFF, channel >> 8, 0xA2]) + words


def write(target, name, data):
    folder = HERE / "corpus" / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data)


def answer():
    # A whole poll of the fuzz target's tree: channels 0-2 and 6-8, readings near 20 °C.
    poll = [frame(data_answer(ch, 3120, 1110, 180, 2300 + ch)) for ch in (0, 1, 2, 6, 7, 8)]
    write("answer", "poll_six_answers", b"\x00" + b"".join(poll))
    write("answer", "poll_two_requests_each",
          b"\x02" + b"".join(p for p in poll for _ in range(2)))
    # The same with blank checksums, which the target's option bit 0 mends.
    write("answer", "poll_mended_checksums", b"\x01" + b"".join(
        frame(data_answer(ch, 3120, 1110, 180, 2300), mend=False) for ch in (0, 1, 2, 6, 7, 8)))
    # Option bit 3: the switch requests read the line too, so it carries their answers.
    switch = frame(hexb("88 FA 00 00 00 50"))
    write("answer", "switch_on_the_line", b"\x08" + switch + b"".join(poll) + switch)
    write("answer", "switch_refused", b"\x08" + frame(hexb("88 FA 00 0A 00 D0")))
    # The tests' frames: a current-data answer, an old-layout answer, a switch request.
    write("answer", "test_answer_0x14",
          b"\x00" + hexb("A0 26 12 88 FA 01 00 00 14 01 16 00 A2 2C 01 C8 00 0A 87 E9 00 E8 03 2A 4A"))
    write("answer", "test_old_layout",
          b"\x00" + hexb("A0 26 12 08 01 FA 14 00 00 01 16 00 A2 2C 01 C8 00 0A 8F EC 00 E8 03 2A 4A"))
    write("answer", "test_switch_request",
          b"\x00" + hexb("A0 26 09 DB 00 FA 00 00 50 05 01 01 00 00 00 00 00 00 4C 76"))
    write("answer", "noise_then_answer", b"\x00" + hexb("00 FF 26 A0 00 A0") + poll[0])
    # Answers the checks refuse: an error code, error state bits, "not available".
    write("answer", "error_code", b"\x00" + frame(hexb("88 FA 01 0A 00 94")))
    write("answer", "error_state", b"\x00" + frame(hexb("88 FA 01 00 E9 94")))
    write("answer", "not_available", b"\x00" + frame(hexb("89 FA 01 00 00 94")))
    # Count code 15 (the count in byte 7) and a cut answer.
    write("answer", "count_code_15", b"\x00" + frame(
        hexb("88 FA 01 00 00 14 0F 01 00 00 A2 30 0C 56 04 B4 00 FC 08")))
    write("answer", "cut_answer", b"\x00" + frame(hexb("88 FA 01 00 00 14 0F 05 2A")))
    # A long answer: 64 channels.
    write("answer", "long_answer", b"\x00" + frame(
        data_answer(0, 3120, 1110, 180, 2300, code=0x05) + bytes(range(120))))


def decoders():
    # addr, C, error, state, flag, time position, then the buffer (identifier, then the time).
    def seed(name, head, rest):
        write("decoders", name, bytes(head) + rest)
    seed("id_number_time_flags", [1, 0x88, 0, 0, 1, 4],
         (0x7100C).to_bytes(4, "little") + hexb("39 30 87 8D F9 0C 9A"))
    seed("id_letter_last_ms", [1, 0x88, 0x0A, 0x08, 1, 4],
         (0xAC08FD).to_bytes(4, "little") + hexb("5F EA 3B 17 1F 0C 63"))
    seed("not_available_short_time", [1, 0x89, 0, 0, 1, 6],
         (14 << 2).to_bytes(4, "little") + hexb("00 00 3B 17 1F 0C 63"))
    seed("29_february_2025", [0xFE, 0x19, 0xF3, 0x01, 0, 4],
         bytes(4) + hexb("00 00 00 00 1D 02 19"))
    seed("error_bits", [5, 0x88, 13, 0xE9, 1, 0], hexb("60 EA 00 00 01 01 1A"))


def events():
    # options (bit 0 long, bit 1 empty the array), position and state byte, then the array.
    def seed(name, options, pos, data):
        write("events", name, bytes([options, pos]) + data)
    output = hexb("A9 00 05 00 39 30 87 8D F9 0C 9A 00 00 00 01 80 85 07 0C 21")
    seed("output_169_long", 1, 0, output)
    seed("command_168_long_freed", 3, 0, b"\xA8" + output[1:])
    seed("clock_set_long_at_3", 1, 3, hexb("FF FF FF 09 C7 02 01 5F EA 3B 17 1F 0C 63 21 04 55"
                                            " 10 20 30 40 50 60"))
    seed("restart_short", 0, 0, hexb("00 C0 05 00 0A 0B 0C 0D 00 00 00 00 02"))
    seed("bad_time_long", 1, 0, hexb("91 00 01 00 00 00 00 00 01 00 1A") + bytes(9))
    seed("short_136_refused", 0, 0, hexb("88 00 00 00 00 00 00 00"))
    seed("short_161_refused", 0, 0, hexb("A1 00 00 00 00 00 00 00"))
    seed("long_cut", 1, 1, bytes(20))


def typed_reader():
    variants, integers, floats, doubles, dates = 0x0000, 0x1249, 0x2492, 0x36DB, 0x4924

    def seed(name, pattern, text):
        write("typed_reader", name, pattern.to_bytes(2, "little") + hexb(text))
    seed("integers", integers, "02 05 03 C8 00 02 FF 04 40 9C 00 00 02 7F 03 80 00 03 7F FF")
    seed("int32_min_packed_silo", integers, "04 00 00 00 80 04 0C 00 00 20")
    seed("extended", floats, "05 00 00 00 00 00 00 00 80 FF 3F 05 00 00 00 00 00 00 C0 F9 08 C0"
                             "05 00 D0 CC CC CC CC CC CC FB 3F 05 00 00 00 00 00 00 00 80 CD 3B")
    seed("extended_odd", floats, "05 00 00 00 00 00 00 00 C0 FF 7F 05 00 00 00 00 00 00 00 40 FF 3F"
                                 "05 00 FC FF FF FF FF FF FF FE 43 05 01 00 00 00 00 00 00 00 00 00")
    seed("doubles", doubles, "15 00 00 00 00 00 38 8F C0 02 05 15 00 00 00 00 00 00 F0 3F")
    seed("dates", dates, "11 00 00 00 00 00 00 F4 3F 11 00 00 00 00 00 00 08 40 02 01")
    seed("variants", variants, "02 00 0D 00 04 40 9C 00 00 13 FF FF FF FF 00 00 00 00 08 09"
                               "0A 03 00 00 00 01 02 03 10 98 3A 00 00 00 00 00 00"
                               "12 02 00 00 00 01 04 36 04 06 02 31 32")
    seed("mixed", 0x1ABC, "02 01 05 00 00 00 00 00 00 00 80 FF 3F 15 00 00 00 00 00 00 F0 3F"
                          "11 00 00 00 00 00 00 F4 3F 06 03 C0 E1 E2")


def tree_streams():
    coeff, archive = 0x00, 0x01
    siloNo12 = "04 0C 00 00 20"
    sensor = ("05 00 00 00 00 00 00 00 00 00 00 05 00 00 00 00 00 00 00 80 FF 3F"
              "05 00 00 00 00 00 00 00 00 00 00")

    def seed(name, options, text):
        write("tree_streams", name, bytes([options]) + hexb(text))
    seed("coeff_one_cable", coeff, "02 01 " + siloNo12 + " 02 01 " + sensor)
    seed("coeff_four_cables", coeff, "02 04" + (" " + siloNo12 + " 02 03" + (" " + sensor) * 3) * 4)
    seed("coeff_foreign_silo_numbers", coeff,
         "02 03 0A 03 00 00 00 01 02 03 02 01 " + sensor + " 12 02 00 00 00 01 04 36 04 02 00"
         " 06 04 31 32 2D 33 02 00")
    seed("coeff_surplus", coeff, "02 06" + (" 02 05 02 04" + (" " + sensor) * 4) * 6)
    points = ("11 00 00 00 00 00 00 08 40 15 00 00 00 00 00 00 F0 3F"
              " 11 00 00 00 00 00 00 F0 3F 15 00 00 00 00 00 00 00 40")
    seed("archive_one_point", archive, "02 01 02 01 02 01 11 00 00 00 00 00 00 F4 3F"
                                       " 15 00 00 00 00 00 38 8F C0")
    seed("archive_two_points_averaged", archive | 0x02, "02 01 02 01 02 02 " + points)
    seed("archive_four_cables", archive, "02 04" + (" 02 03" + (" 02 02 " + points) * 3) * 4)
    seed("archive_damaged_count", archive, "02 01 02 01 04 FF FF FF 7F " + points)
    seed("archive_cut", archive, "02 01 02 01 02 03 " + points + " 11 00 00")
    # Points in other forms between those of the usual form: an integer time, an integer value.
    seed("archive_mixed_forms", archive, "02 01 02 01 02 04 " + points +
         " 04 C8 AF 00 00 15 00 00 00 00 00 00 F0 3F 11 00 00 00 00 00 00 08 40 02 07")


# The built-in procedure, line by line (line 14 without its semicolon, as shipped).
DEFAULT_PROCEDURE = "\r\n".join([
    "// входные переменные: Ri, U1, U2, U3, U4 типа integer",
    "var Ui, Uj, I: double;",
    "begin",
    "//U1=D[0]",
    "//U2=D[2]",
    "//U3=D[4]",
    "//U4=D[6]",
    "",
    "//  2х(U3-U2)=Uк(Uкомпенсации)",
    "//  U1-U2-Uк=Uд(Uдатчика)",
    "//  U2/Rизм=Iд(Rизмерительный;Iдатчика)",
    "//  Uд/Iд=Rд(Rдатчика),=>T(температура)",
    " I:=(U1-U2)/Ri;",
    " Uj:=2*U3",
    " Ui:=U4-Uj;",
    " if I<>0 then Result:=Ui/I else Result:=65535;",
    "end;",
])


def script():
    default = ("var\r\n  a, b : Integer;\r\nbegin\r\n  a := U1 - U2;\r\n  b := a div Ri;\r\n"
               "  if b = 0 then\r\n    result := 65535\r\n  else\r\n"
               "    result := (U4 - 2 * U3) / b;\r\nend;")
    texts = {
        "default_procedure": DEFAULT_PROCEDURE,
        "default_like": default,
        "expression": "U1*2",
        "real_math": "result := Sqrt(U1) + Ln(U2) * Exp(0.5) - Abs(U3 - U4) / Ri;",
        "loops": "var i, s : Integer;\r\nbegin\r\n s := 0;\r\n for i := 1 to 100 do s := s + i;\r\n"
                 " while s > 10 do s := s div 2;\r\n repeat s := s + 1 until s > 20;\r\n"
                 " result := s;\r\nend;",
        "strings": "var s : String;\r\nbegin\r\n s := 'Т=' + IntToStr(U1);\r\n"
                   " result := Length(s) + Pos('=', s);\r\nend;",
        "function": "function f(x : Integer) : Integer;\r\nbegin\r\n if x < 2 then result := 1"
                    " else result := x * f(x - 1);\r\nend;\r\n"
                    "function main : Variant;\r\nbegin\r\n result := f(U1 mod 10);\r\nend;",
        "division_by_zero": "U1 div (U2 - U2)",
        "never_ends": "begin while true do ; end;",
        "case_bool": "var b : Boolean;\r\nbegin\r\n b := (U1 > U2) and not (U3 = 0) or False;\r\n"
                     " case U1 mod 3 of 0: result := 1; 1: result := 2; else result := 3; end;\r\n"
                     "end;",
        "syntax_error": "result := (U1 + ;",
    }
    for name, text in texts.items():
        write("script", name, text.encode("utf-8"))


def ini():
    """Configuration files: the test fixture with every key, and small files of edge forms."""
    golden = HERE.parent / "tests" / "config" / "golden.ini"
    write("ini", "every_key", golden.read_bytes())

    def cp(text):
        return text.encode("cp1251")

    write("ini", "value_forms", cp(
        "; edge forms\r\n[Общие]\r\nТмах=0x1F\r\nCheckT1=$FF\r\nCheckT2=12abc\r\n"
        "CheckSpeed=1.5E-7\r\nUseCheckSpeed=True\r\nПоследний бэкап=13.12.2026 9:05\r\n"
        "Данные=\" /srv/data.dat \"\r\n[конфигурация]\r\nПауза включения модуля=70000\r\n"
        "U1k=1,25\r\nМакс шкалы Т=1,79769313486232E308\r\nCтрок в процедуре=3\r\n"
        "Процедура0=..x\r\nПроцедура2=.  end;\r\nПроцедура12=.stale\r\n"))
    write("ini", "silo_bodies", cp(
        "[Конфигурация]\nСилкорпусов=3\n[силкорпус_01]\nБлоков=2\nБлок_01=300\n"
        "[Силкорпус_02]\nБлоков=3\n[Силкорпус_03]\nБлоков=-1"))
    write("ini", "main_section", cp(
        "[TfmMain]\r\nFormVersion=0\r\nShowCmd=6\r\nPixelsPerInch=96\r\n"
        "NormPos=1,2,300,400\r\nPort_Number=abc\r\nPort_ParamBaudRate=19200\r\n"
        "Port_ParamXonChar=\x11\r\nPort_is485=TRUE\r\nacShowErr_Checked=False\r\n"))
    key = b"abcdefghij"

    def enc(text):
        b = cp(text)
        return bytes((b[i] + key[i % len(key)]) % 256 for i in range(len(b)))

    write("ini", "users", cp("[Пользователи]\r\nCount=4\r\n") +
          b"Name0=" + enc("Admin") + b"\r\nPsw0=" + enc("1qwerty") + b"\r\n" +
          b"Name1=\"" + enc("їжак") + b"\"\r\nPsw1=\x1B\x1Bn\r\n" +
          b"Name2=" + enc("Admin") + b"\r\nName3=\r\nName9=" + enc("x") + b"\r\n")


if __name__ == "__main__":
    answer()
    decoders()
    events()
    typed_reader()
    tree_streams()
    script()
    ini()
