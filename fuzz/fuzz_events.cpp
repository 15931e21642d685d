// The decoder of controller event records on arbitrary bytes: the event object of a long or a
// short record at any position, its name, and the description of an output event; and the text
// of a device state byte.
//
// Input: byte 0 = options (bit 0: long format, bit 1: empty the array after decoding),
// byte 1 = the record's position in the rest and the state byte; the rest is the array.

#include "fuzz/FuzzSupport.h"

#include "exchange/ExchangeErrors.h"
#include "exchange/FT3Event.h"
#include "model/base/Cp1251.h"
#include "model/base/DateTime.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::QuietRunTime();
    if (size < 2)
        return 0;
    const bool isLong = (data[0] & 1) != 0;
    const bool freeBuf = (data[0] & 2) != 0;
    const std::uint8_t pos = data[1];
    const DynByteArray original(data + 2, data + size);

    KELVO_FUZZ_CHECK(!DecodeDevState(pos).empty());

    DynByteArray buf = original;
    try {
        const auto ev = GetEvntDT(buf, pos, freeBuf, isLong);
        KELVO_FUZZ_CHECK(ev != nullptr);
        KELVO_FUZZ_CHECK(std::size_t(pos) + (isLong ? LongEventLen() : ShortEventLen()) <=
                         original.size());
        KELVO_FUZZ_CHECK(freeBuf ? buf.empty() : buf == original);
        KELVO_FUZZ_CHECK(ev->IsLong == isLong && ev->Code == original[pos]);
        KELVO_FUZZ_CHECK(ev->AuxBytes.size() == 4);
        KELVO_FUZZ_CHECK(ev->Data.size() == (dynamic_cast<const TEv09*>(ev.get()) ? 7u : 6u));
        // A long record's time is 0 or lies in the years 2000..2127; a short one gets the clock.
        KELVO_FUZZ_CHECK(std::isfinite(ev->Time));
        if (isLong)
            KELVO_FUZZ_CHECK(ev->Time == 0 || (ev->Time >= 36526.0 && ev->Time < 83277.0));
        else
            KELVO_FUZZ_CHECK(ev->Time == Now());
        (void)Utf8ToCp1251(GetNameEvent(ev->Code));
        if (const auto* output = dynamic_cast<const TEvTU169*>(ev.get()))
            (void)Utf8ToCp1251(output->GetDescription());
    } catch (const EShareFT3Exception&) {
        // Refused: the record does not fit, or a long-only event came in the short format. The
        // caller's array stays as it was.
        KELVO_FUZZ_CHECK(buf == original);
        KELVO_FUZZ_CHECK(std::size_t(pos) + (isLong ? LongEventLen() : ShortEventLen()) >
                             original.size() ||
                         !isLong);
    }
    return 0;
}
