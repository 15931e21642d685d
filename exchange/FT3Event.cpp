/*
 * Decodes controller event-archive records into event objects and renders event codes, state bytes
 * and output events as text. A 256-entry table, built once, maps each code byte to a factory for
 * its class and to the code that its short-format refusal names. GetEvntDT checks bounds and
 * format against that entry, creates the object, fills the common fields from the long or the
 * short layout, then adds the extras of the restart and clock-setting events. Name lookup and
 * state-byte decoding do not use the table.
 */
#include "exchange/FT3Event.h"

#include "exchange/ExchangeErrors.h"
#include "exchange/FT3Share.h"
#include "model/base/Format.h"
#include "model/base/KelvoError.h"

#include <array>
#include <cstddef>
#include <utility>

namespace {

// Record sizes of the two layouts; GetEvntDT needs this many bytes from pos.
constexpr std::size_t kLongLen = 20;
constexpr std::size_t kShortLen = 8;

const char* const kNoData = "Нет данных для формирования события";

// How an event class is made, and whether it refuses the short format (the code its error text
// names, or 0).
struct EventKind {
    // Factory for the event's class. Every table slot gets one, so it is never null when called.
    std::unique_ptr<TEventFT3> (*make)() = nullptr;
    // A nonzero value marks a long-only class, and that value is printed in the refusal text.
    int longOnlyCode = 0;
};

template <class T> std::unique_ptr<TEventFT3> Make() {
    return std::make_unique<T>();
}

template <class T> constexpr EventKind Kind(int longOnlyCode = 0) {
    return EventKind{&Make<T>, longOnlyCode};
}

using KindTable = std::array<EventKind, 256>;

// Fills a run of consecutive codes with their own TEvCode classes through a fold over the index
// pack. For example, FillRun<144, TEvOneTIT> with 15 indices gives slots 144..158 the classes
// TEvCode<144..158, TEvOneTIT>.
template <std::uint8_t First, class Base, std::size_t... I>
void FillRun(KindTable& t, std::index_sequence<I...>) {
    ((t[First + I] = Kind<TEvCode<std::uint8_t(First + I), Base>>()), ...);
}

// Every slot starts as a plain TEventFT3 that accepts both formats, so a code not overridden below
// decodes without error. The overrides then give each listed code its class and, for long-only
// classes, the code named in the refusal.
KindTable MakeKinds() {
    KindTable t;
    t.fill(Kind<TEventFT3>());
    t[0] = Kind<TEv00>();
    FillRun<1, TEvSystem>(t, std::make_index_sequence<8>{}); // 1..8
    t[9] = Kind<TEv09>();
    FillRun<10, TEvSystem>(t, std::make_index_sequence<4>{}); // 10..13
    t[18] = Kind<TEv18>();
    t[28] = Kind<TEv28>();
    t[29] = Kind<TEv29>();
    t[32] = Kind<TEv32>();
    t[128] = Kind<TEvTC128>();
    t[129] = Kind<TEv129>();
    // Every class of the 136 family names 136 in its refusal, whatever its own code.
    t[136] = Kind<TEvTII136>(136);
    t[137] = Kind<TEvTII137>();
    t[141] = Kind<TEvTII141>(136);
    t[143] = Kind<TEvTII143>(136);
    FillRun<144, TEvOneTIT>(t, std::make_index_sequence<15>{}); // 144..158
    t[159] = Kind<TEvTIT159>(136);
    t[160] = Kind<TEvOneTIT>();
    t[161] = Kind<TEv161>(161);
    t[163] = Kind<TEvTIT163>();
    t[168] = Kind<TEvTU168>();
    t[169] = Kind<TEvTU169>();
    t[176] = Kind<TEv176>();
    t[177] = Kind<TEvNotAcive>();
    t[178] = Kind<TEv178>();
    t[179] = Kind<TEv179>();
    t[184] = Kind<TEv184>();
    t[192] = Kind<TEv192>(136);
    t[193] = Kind<TEv193>(136);
    t[194] = Kind<TEv194>(136);
    t[195] = Kind<TEv195>(136);
    t[196] = Kind<TEv196>(136);
    t[197] = Kind<TEv197>(136);
    t[198] = Kind<TEv198>(136);
    return t;
}

// The table is built on the first call only; a function-local static's initialisation is
// thread-safe, so concurrent first decodings share one table.
const KindTable& Kinds() {
    static const KindTable kinds = MakeKinds();
    return kinds;
}

// Little-endian 16-bit read: bytes 0x34, 0x12 give 0x1234. The caller must ensure that at+1 is in
// range.
std::uint16_t Word(const DynByteArray& buf, std::size_t at) {
    return std::uint16_t(buf[at] | buf[at + 1] << 8);
}

// A record byte that may lie beyond the array (the short format's bytes 11 and 12).
int ByteOrZero(const DynByteArray& buf, std::size_t at) {
    return at < buf.size() ? buf[at] : 0;
}

const char* YesNo(std::uint8_t b) {
    return (b & 0x80) != 0 ? "Да " : "Нет"; // both three characters wide
}

} // namespace

std::uint8_t LongEventLen() {
    return kLongLen;
}

std::uint8_t ShortEventLen() {
    return kShortLen;
}

// All the checks run before anything is created or the array is touched, so every raised error
// leaves buf unchanged.
std::unique_ptr<TEventFT3> GetEvntDT(DynByteArray& buf, std::uint8_t pos, bool freeBuf,
                                     bool isLong) {
    if (pos >= buf.size())
        throw EShareFT3Exception(kNoData);
    // Indexing by the code byte stays within the 256 slots for any value.
    const EventKind& kind = Kinds()[buf[pos]];
    // A long-only code in short form is refused before the length check, so it gets the format
    // error even when the record would not fit.
    if (!isLong && kind.longOnlyCode != 0) {
        throw EShareFT3Exception(
            Format("Событие %d типа не поддерживает короткий формат", {kind.longOnlyCode}));
    }
    // Example: with a 30-byte array, pos 12 in the long format needs bytes up to 31 and is
    // refused; pos 10 fits exactly.
    if (std::size_t(pos) + (isLong ? kLongLen : kShortLen) > buf.size())
        throw EShareFT3Exception(kNoData);

    std::unique_ptr<TEventFT3> ev = kind.make();
    ev->IsLong = isLong;
    ev->Code = buf[pos];
    ev->Channel = Word(buf, pos + 2);
    if (isLong) {
        ev->Source = buf[pos + 1];
        try {
            ev->Time = DecodeTime_2a(buf, std::uint16_t(pos + 4), true);
        } catch (const Exception&) {
            ev->Time = 0; // an impossible time stamp is kept as "no time", not as an error
        }
        // The auxiliary word and byte overlap AuxBytes, which copies record bytes 10..13 whole.
        ev->Aux = Word(buf, pos + 11);
        ev->AuxByte = buf[pos + 13];
        ev->AuxBytes.assign(buf.begin() + pos + 10, buf.begin() + pos + 14);
        ev->Data.assign(buf.begin() + pos + 14, buf.begin() + pos + 20);
    } else {
        // Only the top two bits are kept: a byte 0xC5 gives source 3.
        ev->Source = buf[pos + 1] >> 6;
        ev->Time = Now();
        ev->AuxBytes.assign(4, 0);
        ev->Data.assign(buf.begin() + pos + 4, buf.begin() + pos + 8);
        // Pads the four short-format data bytes to the six that the long format has.
        ev->Data.resize(6, 0);
    }

    // The dynamic casts pick the two classes with extra fields; the table creates them only for
    // codes 0 and 9.
    if (auto* restart = dynamic_cast<TEv00*>(ev.get())) {
        // The byte is stored minus one, so a zero or absent byte gives -1. In the short format,
        // bytes 11 and 12 lie past the 8-byte record, and when the array holds more they come from
        // the record after it.
        restart->Index = ByteOrZero(buf, pos + 12) - 1;
    } else if (auto* clock = dynamic_cast<TEv09*>(ev.get())) {
        clock->Index = ByteOrZero(buf, pos + 12) - 1;
        clock->Byte11 = ByteOrZero(buf, pos + 11);
        // Makes Data seven bytes long for this class.
        clock->Data.push_back(0);
    }

    // Swapping with an empty array releases its storage, not just its size. This is reached only
    // after a successful decoding.
    if (freeBuf)
        DynByteArray().swap(buf);
    return ev;
}

// Linear search over the fixed list. A code without an entry, such as 13, comes back as its
// decimal text "13".
std::string GetNameEvent(std::uint8_t code) {
    static const std::pair<std::uint8_t, const char*> kNames[] = {
        {0, "Рестарт"},
        {1, "Периодический контроль состояния устройства"},
        {2, "Авария основного источника питания"},
        {3, "Устранение аварии основного источника питания"},
        {4, "Авария резервного источника питания"},
        {5, "Устранение аварии резервного источника питания"},
        {6, "Чтение категорийного параметра"},
        {7, "Модификация категорийного параметра"},
        {8, "Переполнение буфера несистемных событий"},
        {9, "Установка часов"},
        {10, "Корректировка часов"},
        {11, "Ошибка коррекции часов"},
        {12, "Недостоверное значение АЦП модема"},
        {15, "Отключение питания устройства"},
        {16, "Сброс флагов необслуженных событий"},
        {18, "Сохранение пользовательских параметров во FLASH"},
        {28, "Установка времени в подчинённом устройстве"},
        {29, "Изменение состояния питания датчиков ТС"},
        {31, "Прекращение работы контроллера"},
        {32, "Связь с подчиненным устройством"},
        {127, "Состояние порта связи"},
        {128, "Изменение состояния датчика ТС"},
        {129, "Предварительное изменение двухэлементного ТС"},
        {136, "Общий периодический срез по каналам ТИИ"},
        {137, "Периодический срез по одному каналу ТИИ"},
        {138, "Внеочередной срез значения счетчика, инициированный пользовательской процедурой"},
        {139, "Общий сброс всех счетчиков ТИИ (установка в нуль)"},
        {140, "Предустановка счетчика ТИИ новым значением"},
        {141, "Периодический срез по каналам SET4TM"},
        {143, "Периодический срез по каналам АВВ альфа"},
        {144, "Параметр превысил верхнюю уставку предаварийных значений"},
        {145, "Параметр превысил верхнюю уставку аварийных значений"},
        {146, "Параметр превысил верхнюю уставку достоверных значений"},
        {147, "Параметр стал ниже верхней уставки достоверных значений"},
        {148, "Параметр стал ниже верхней уставки аварийных значений"},
        {149, "Параметр стал ниже верхней уставки предаварийных значений"},
        {150, "Параметр стал ниже нижней уставки предаварийных значений"},
        {151, "Параметр стал ниже нижней уставки аварийных значений"},
        {152, "Параметр стал ниже нижней уставки достоверных значений"},
        {153, "Параметр превысил нижнюю уставку достоверных значений"},
        {154, "Параметр превысил нижнюю уставку аварийных значений"},
        {155, "Параметр превысил нижнюю уставку предаварийных значений"},
        {156, "Скорость изменения параметра превысила уставку предаварийной скорости"},
        {157, "Скорость изменения параметра превысила уставку аварийной скорости"},
        {158, "Скорость изменения параметра вошла в диапазон нормальных значений скорости"},
        {159, "Общий периодический срез по каналам ТИТ"},
        {160, "Периодический срез по одному каналу ТИТ"},
        {161, "Авария по каналу ТИТ"},
        {162, "Разрушение эталона"},
        {163, "Отклонение значения параметра относительно ранее переданного значения превысило "
              "значение \"мертвой\" зоны (апертурное отклонение)"},
        {168, "Получение команды управления"},
        {169, "Изменение состояния дискретного выхода"},
        {170, "Изменение значения параметра аналогового выхода"},
        {176, "Зарегистрирована осциллограмма принятой посылки"},
        {177, "Пропала активность линии с непрерывным обменом"},
        {178, "Переключение линии связи"},
        {179, "Информация о загрузке буфера приема/передачи по каналу связи"},
        {184, "Диагностика ЛУРНИК ТМ1.1"},
        {192, "Срез периодического потребления JCPR"},
        {193, "Срез показателей объёма JNDX"},
        {194, "Срез ежемесячного потребления JCMS"},
        {195, "Срез ежедневного максимального потребления JCMQ"},
        {196, "Срез максимального потребления JCMM"},
        {197, "Зарегистрирована осциллограмма БМРЗ"},
        {198, "Зарегистрирована авария БМРЗ"},
        {199, "Осциллограмма устройства Sepam"},
        {201, "Срез аварии от устройства Сириус"},
        {202, "Осциллограмма устройства Сириус"},
        {203, "Контекст отключения устройства Sepam"},
        {204, "Контекст потери синхронизации устройства Sepam"},
    };
    for (const auto& [c, name] : kNames) {
        if (c == code)
            return name;
    }
    return IntToStr(code);
}

std::string GetEventName(std::uint8_t code) {
    return GetNameEvent(code);
}

// Joins the texts of the set bits from bit 0 upward: 0x81 gives the procedure-error text directly
// followed by the power-failure text.
std::string DecodeDevState(std::uint8_t state) {
    static const char* const kBits[8] = {
        "Обнаружена ошибка процедуры.",        // bit 0
        "Есть активная процедура.",            // bit 1
        "Зарегистрировано системное событие.", // bit 2
        "Переполнение архива событий.",        // bit 3
        "Есть события в буфере порта связи.",  // bit 4
        "Рестарт вторичной станции.",          // bit 5
        "Отсутствие или нарушение параметра.", // bit 6
        "Авария питания.",                     // bit 7
    };
    if (state == 0)
        return "Нормальное состояние";
    std::string text;
    for (int bit = 0; bit < 8; ++bit) {
        if (state & (1 << bit))
            text += kBits[bit];
    }
    return text;
}

std::string TEvTU169::ProcedureAndDevice() const {
    // A missing first data byte counts as procedure 0, which falls to the hex case.
    const std::uint8_t procedure = Data.empty() ? 0 : Data[0];
    std::string name;
    // Every procedure text is four characters wide: the known names are padded with a space, and
    // other values become two spaces and two hex digits, e.g. 0x1F gives "  1F".
    switch (procedure) {
    case 1:
        name = " Вкл";
        break;
    case 2:
        name = "Откл";
        break;
    case 23:
        name = " Акт";
        break;
    default:
        name = Format("  %2.2X", {procedure});
    }
    std::string text = Format("Процедура %s, Канал= %4d", {name, Channel});
    // Data bytes 3..5 address a device behind the controller: byte 5 holds the port in its
    // high half and the high part of the channel in its low half.
    if (Data.size() >= 6 && Data[4] != 0) {
        // Example: data bytes 3..5 of 05 10 21 give port 2, address 5 and channel 1 × 256 + 16 =
        // 272.
        text = Format("%s (Порт: %d, Адр: %3d, Канал: %3d)",
                      {text, Data[5] >> 4, Data[3], (Data[5] & 0x0F) * 256 + Data[4]});
    }
    return text;
}

std::string TEvTU169::GetDescription() const {
    // Missing bytes count as 0, which reads as "Нет" and output 0.
    const std::uint8_t error = Data.size() > 1 ? Data[1] : 0;
    const std::uint8_t control = Data.size() > 2 ? Data[2] : 0;
    // YesNo looks only at bit 7, and the output number is the low six bits of the control byte:
    // 0x85 gives "Да " and output 5.
    return Format("%s (ошибка=\"%s\", во время ТУ=\"%s\", № выхода=%3d)",
                  {ProcedureAndDevice(), YesNo(error), YesNo(control), control & 0x3F});
}

// The 168 form drops the error, control and output-number part.
std::string TEvTU168::GetDescription() const {
    return ProcedureAndDevice();
}
