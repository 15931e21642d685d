// The decoders of controller answers on arbitrary bytes: the type identifier, the CP56Time2a
// time in its full and short form, the error-code and state texts and the answer check.
//
// Input: byte 0 = controller address, 1 = control byte, 2 = error code, 3 = state, 4 = flag,
// 5 = position of the time in the rest; the rest (from byte 6) is the buffer the time is read
// from, whose first four bytes also give the identifier (little-endian, all 32 bits: a caller
// hands over whatever the answer holds).

#include "fuzz/FuzzSupport.h"

#include "exchange/ExchangeErrors.h"
#include "exchange/FT3Share.h"
#include "model/base/DateTime.h"
#include "model/base/KelvoError.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace {

void CheckTime(TDateTime t) {
    // A decoded time lies in the years 2000..2127: from 36526 (1.1.2000) to 83277 (1.1.2128).
    KELVO_FUZZ_CHECK(std::isfinite(t));
    KELVO_FUZZ_CHECK(t >= 36526.0 && t < 83277.0);
    (void)Utf8ToCp1251(FormatDateTime("dd.mm.yyyy hh:nn:ss.zzz", t));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietRunTime();
    if (size < 6)
        return 0;
    const std::uint8_t addr = data[0];
    const std::uint8_t c = data[1];
    const std::uint8_t error = data[2];
    const std::uint8_t state = data[3];
    const std::uint8_t flag = data[4];
    const std::uint8_t pos = data[5];
    const std::span<const std::uint8_t> rest(data + 6, size - 6);

    // Texts: every code and state has one (possibly empty), and they go to the log in 1251.
    (void)Utf8ToCp1251(TestInputCod(error));
    (void)Utf8ToCp1251(TestStateDev(state));
    try {
        TestAnswerFT3(addr, c, error, state, flag);
    } catch (const EDevState& e) {
        KELVO_FUZZ_CHECK(!e.Message().empty());
    }

    if (rest.size() >= 4) {
        const std::uint32_t id = std::uint32_t(rest[0]) | std::uint32_t(rest[1]) << 8
                                 | std::uint32_t(rest[2]) << 16 | std::uint32_t(rest[3]) << 24;
        const std::string text = DecodeIDDevFT3(id);
        KELVO_FUZZ_CHECK(text.size() >= 5 && text.size() <= 7); // the model number 0..14 takes 1-2
    }

    if (rest.size() >= 7) {
        CP56Time2a t{};
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = rest[i];
        try {
            CheckTime(Time2aToDateTime(t));
        } catch (const EConvertError&) {
        }
    }
    for (bool full : {true, false}) {
        try {
            CheckTime(DecodeTime_2a(rest, pos, full));
        } catch (const EConvertError&) {
        } catch (const EShareFT3Exception&) {
            // Past the end of the buffer.
            KELVO_FUZZ_CHECK(std::size_t(pos) + (full ? 7 : 5) > rest.size());
        }
    }
    return 0;
}
