#pragma once

#include "model/base/Bytes.h"
#include "model/base/DateTime.h"

#include <cstdint>
#include <memory>
#include <string>

// The event records that controllers keep in their event archives, decoded into event objects.
// The program itself never reads controller events; these routines serve the exported library.
//
// Long record, 20 bytes:  0 code, 1 source, 2-3 channel (LE), 4-10 CP56Time2a, 11-12 auxiliary
//                         word (LE), 13 auxiliary byte, 14-19 six data bytes.
// Short record, 8 bytes:  0 code, 1 source in bits 6-7 (bits 0-5 are ignored), 2-3 channel (LE),
//                         4-7 four data bytes. It carries no time: the event gets the time of
//                         its decoding.

std::uint8_t LongEventLen();  // 20
std::uint8_t ShortEventLen(); // 8

// Every event. The class tells the kind of event (see GetEvntDT for the code of each class);
// most classes add nothing to these fields.
class TEventFT3 {
public:
    virtual ~TEventFT3() = default;

    bool IsLong = false;
    std::uint8_t Code = 0;
    std::uint8_t Source = 0; // long: the source byte; short: 0..3
    std::uint16_t Channel = 0;
    TDateTime Time = 0;       // 0 when the record's time stamp is no valid time
    std::uint16_t Aux = 0;    // long only
    std::uint8_t AuxByte = 0; // long only
    DynByteArray AuxBytes;    // 4 bytes: record bytes 10..13 (long), zeros (short)
    DynByteArray Data;        // 6 bytes: 14..19 (long), 4..7 and two zeros (short)
};

// A kind of event that is its own event code and adds nothing. The intermediate classes below
// are bases only; a code class derives from the one its family needs.
template <std::uint8_t EventCode, class Base> class TEvCode final : public Base {};

// System events.
class TEvSystem : public TEventFT3 {};
// Restart (code 0) and clock setting (code 9) carry an index in record byte 12 (stored minus 1);
// the clock setting also a byte 11 and a seventh, zero data byte.
class TEv00 final : public TEvSystem {
public:
    int Index = 0;
};
class TEv09 final : public TEvSystem {
public:
    int Index = 0;
    int Byte11 = 0;
};
using TEv01 = TEvCode<1, TEvSystem>;
using TEv02 = TEvCode<2, TEvSystem>;
using TEv03 = TEvCode<3, TEvSystem>;
using TEv04 = TEvCode<4, TEvSystem>;
using TEv05 = TEvCode<5, TEvSystem>;
using TEv06 = TEvCode<6, TEvSystem>;
using TEv07 = TEvCode<7, TEvSystem>;
using TEv08 = TEvCode<8, TEvSystem>;
using TEv10 = TEvCode<10, TEvSystem>;
using TEv11 = TEvCode<11, TEvSystem>;
using TEv12 = TEvCode<12, TEvSystem>;
using TEv13 = TEvCode<13, TEvSystem>;
using TEv18 = TEvCode<18, TEvSystem>;
using TEv28 = TEvCode<28, TEvSystem>;
using TEv29 = TEvCode<29, TEvSystem>;
using TEvNotAcive = TEvCode<177, TEvSystem>;
using TEv184 = TEvCode<184, TEvSystem>;

// Discrete inputs.
class TEvTC128 : public TEventFT3 {};
using TEv129 = TEvCode<129, TEvTC128>;
using TEv32 = TEvCode<32, TEvTC128>;

// Events whose data spreads over a pack of records: the long format only.
class TEvLongPack : public TEventFT3 {};
class TEvTII136 : public TEvLongPack {};
using TEv161 = TEvCode<161, TEvLongPack>;
using TEv176 = TEvCode<176, TEvLongPack>;
using TEvTII141 = TEvCode<141, TEvTII136>;
using TEvTII143 = TEvCode<143, TEvTII136>;
using TEvTIT159 = TEvCode<159, TEvTII136>;
class TEvSEVCD : public TEvTII136 {};
using TEv192 = TEvCode<192, TEvSEVCD>;
using TEv193 = TEvCode<193, TEvSEVCD>;
using TEv194 = TEvCode<194, TEvSEVCD>;
using TEv195 = TEvCode<195, TEvSEVCD>;
using TEv196 = TEvCode<196, TEvSEVCD>;
class TEvBMRZ : public TEvTII136 {};
using TEv197 = TEvCode<197, TEvBMRZ>;
using TEv198 = TEvCode<198, TEvBMRZ>;

using TEvTII137 = TEvCode<137, TEventFT3>;

// Analogue inputs: one channel's value, and its set-point crossings.
class TEvOneTIT : public TEventFT3 {};
using TEvTIT144 = TEvCode<144, TEvOneTIT>;
using TEvTIT145 = TEvCode<145, TEvOneTIT>;
using TEvTIT146 = TEvCode<146, TEvOneTIT>;
using TEvTIT147 = TEvCode<147, TEvOneTIT>;
using TEvTIT148 = TEvCode<148, TEvOneTIT>;
using TEvTIT149 = TEvCode<149, TEvOneTIT>;
using TEvTIT150 = TEvCode<150, TEvOneTIT>;
using TEvTIT151 = TEvCode<151, TEvOneTIT>;
using TEvTIT152 = TEvCode<152, TEvOneTIT>;
using TEvTIT153 = TEvCode<153, TEvOneTIT>;
using TEvTIT154 = TEvCode<154, TEvOneTIT>;
using TEvTIT155 = TEvCode<155, TEvOneTIT>;
using TEvTIT156 = TEvCode<156, TEvOneTIT>;
using TEvTIT157 = TEvCode<157, TEvOneTIT>;
using TEvTIT158 = TEvCode<158, TEvOneTIT>;
using TEvTIT163 = TEvCode<163, TEvOneTIT>;

// Outputs: a change of a discrete output (169) and a control command received (168).
class TEvTU169 : public TEventFT3 {
public:
    // One line: the procedure, the channel, the addressed device when there is one, and the
    // error, control and output-number details.
    virtual std::string GetDescription() const;

protected:
    std::string ProcedureAndDevice() const;
};
class TEvTU168 final : public TEvTU169 {
public:
    // The procedure, the channel and the addressed device only.
    std::string GetDescription() const override;
};

using TEv178 = TEvCode<178, TEventFT3>;
using TEv179 = TEvCode<179, TEventFT3>;

// Decodes the record at buf[pos] in the long or the short format into the object of its code's
// class (a code without a class gives a plain TEventFT3). With freeBuf the caller's array is
// emptied after a successful decoding. Raises EShareFT3Exception when the record does not fit in
// the array, or for the short format of a long-only event (codes 136, 141, 143, 159, 161,
// 192..198); the array is then left as it was. An undecodable time stamp is no error: Time is 0.
//
// In the short format the restart and clock-setting events still read bytes 11 and 12 of the
// record, beyond its 8 bytes; a byte that lies beyond the array counts as 0.
std::unique_ptr<TEventFT3> GetEvntDT(DynByteArray& buf, std::uint8_t pos, bool freeBuf,
                                     bool isLong);

// The event's name, or the code in decimal for a code without one.
std::string GetNameEvent(std::uint8_t code);
// The same name under the name the exported library gives it.
std::string GetEventName(std::uint8_t code);

// Texts of the set bits of a controller's state byte, in bit order and without a separator;
// "Нормальное состояние" for 0.
std::string DecodeDevState(std::uint8_t state);
