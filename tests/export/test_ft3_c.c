/*
 * libft3 as another program sees it: loaded with dlopen, every routine found with dlsym, and
 * called through the plain C interface only.
 *
 *   test_ft3_c <path of libft3.so.1> <path of kelvo_simulator>
 *
 * The exchanges run on a pseudo-terminal against the controller simulator's program. Buffers
 * that must not be written past are heap blocks of exactly their capacity, so AddressSanitizer
 * catches a single byte too many.
 */
#define _POSIX_C_SOURCE 200809L

#include "ft3.h"

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

/* Every name the library exports, with the type its header gives it. */
#define FT3_ROUTINES(X)                                                                            \
    X(DecodeDevState)                                                                              \
    X(GetNameEvent)                                                                                \
    X(ShortEventLen)                                                                               \
    X(LongEventLen)                                                                                \
    X(GetEvntDT)                                                                                   \
    X(ExchangeFT3Ex)                                                                               \
    X(Time2aToDateTime)                                                                            \
    X(GetAddrCH_14)                                                                                \
    X(GetPosDT_14)                                                                                 \
    X(IsFldPresent_14)                                                                             \
    X(IsLastTrust_14)                                                                              \
    X(GetFormatDT_14)                                                                              \
    X(GetCountDT_14)                                                                               \
    X(FindMessageFT3)                                                                              \
    X(TestNew)                                                                                     \
    X(DecodeTime_2a)                                                                               \
    X(DecodeIDDevFT3)                                                                              \
    X(ExtractPackageFT31)                                                                          \
    X(ExtractPackageFT3)                                                                           \
    X(ExchangeFT3)                                                                                 \
    X(CalcLenPackageFT3)                                                                           \
    X(TestPackageCRC_FT3)                                                                          \
    X(MakePackageFT31)                                                                             \
    X(MakePackageFT3)                                                                              \
    X(NextPosFT3)                                                                                  \
    X(CRC_FT3)                                                                                     \
    X(GetEventName)                                                                                \
    X(TestStateDev)                                                                                \
    X(TestInputCod)                                                                                \
    X(ft3_last_error)                                                                              \
    X(ft3_port_open)                                                                               \
    X(ft3_port_close)

#define FT3_MEMBER(name) __typeof__(name)* name;
static struct { FT3_ROUTINES(FT3_MEMBER) } ft3;
#undef FT3_MEMBER

static int failures;

#define CHECK(cond)                                                                                \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            fprintf(stderr, "%s:%d: failed: %s\n", __FILE__, __LINE__, #cond);                     \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

/* A status, and on a mismatch the message of the failure. */
#define CHECK_STATUS(call, expected)                                                               \
    do {                                                                                           \
        int32_t status_ = (call);                                                                  \
        if (status_ != (expected)) {                                                               \
            char message_[1024];                                                                   \
            ft3.ft3_last_error(message_, sizeof message_);                                         \
            fprintf(stderr, "%s:%d: %s gave %d, expected %d (last error: %s)\n", __FILE__,         \
                    __LINE__, #call, (int)status_, (int)(expected), message_);                     \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

#define CHECK_TEXT(actual, expected)                                                               \
    do {                                                                                           \
        if (strcmp((actual), (expected)) != 0) {                                                   \
            fprintf(stderr, "%s:%d: text\n  got      \"%s\"\n  expected \"%s\"\n", __FILE__,       \
                    __LINE__, (actual), (expected));                                               \
            ++failures;                                                                            \
        }                                                                                          \
    } while (0)

static const char* LastError(void) {
    static char text[4096];
    ft3.ft3_last_error(text, sizeof text);
    return text;
}

static int EndsWith(const char* text, const char* tail) {
    size_t n = strlen(text), m = strlen(tail);
    return n >= m && strcmp(text + n - m, tail) == 0;
}

/* CRC-16/EN-13757 bit by bit, complemented as a frame stores it: the test's own reckoning. */
static unsigned Crc16(const uint8_t* data, size_t count) {
    unsigned crc = 0;
    for (size_t i = 0; i < count; ++i) {
        crc ^= (unsigned)data[i] << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x3D65) : (crc << 1);
            crc &= 0xFFFF;
        }
    }
    return ~crc & 0xFFFF;
}

static void* Load(const char* path) {
    void* lib = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (lib == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return NULL;
    }
    int missing = 0;
#define FT3_LOAD(name)                                                                             \
    {                                                                                              \
        void* symbol = dlsym(lib, #name);                                                          \
        if (symbol == NULL) {                                                                      \
            fprintf(stderr, "dlsym %s: %s\n", #name, dlerror());                                   \
            ++missing;                                                                             \
        }                                                                                          \
        memcpy(&ft3.name, &symbol, sizeof symbol);                                                 \
    }
    FT3_ROUTINES(FT3_LOAD)
#undef FT3_LOAD
    if (missing > 0) {
        dlclose(lib);
        return NULL;
    }
    return lib;
}

static void Checksums(void) {
    /* The catalogue check value of CRC-16/EN-13757 over "123456789" is 0xC2B7. */
    uint8_t bytes[11] = "123456789";
    CHECK_STATUS(ft3.CRC_FT3(bytes, sizeof bytes, 0, 9), FT3_OK);
    CHECK(bytes[9] == 0xC2 && bytes[10] == 0xB7);
    /* No room for the checksum's low byte. */
    CHECK_STATUS(ft3.CRC_FT3(bytes, 10, 0, 9), FT3_E_SHARE);
    CHECK_TEXT(LastError(), "Выход за границы массива");

    int16_t frameLen = 0;
    CHECK_STATUS(ft3.CalcLenPackageFT3(0, &frameLen), FT3_OK);
    CHECK(frameLen == 20);
    CHECK_STATUS(ft3.CalcLenPackageFT3(16, &frameLen), FT3_OK);
    CHECK(frameLen == 23);
    CHECK_STATUS(ft3.CalcLenPackageFT3(255, &frameLen), FT3_OK);
    CHECK(frameLen == FT3_FRAME_MAX);

    /* A missing out parameter is an argument fault, and the message says which. */
    CHECK_STATUS(ft3.CalcLenPackageFT3(0, NULL), FT3_E_OTHER);
    CHECK_TEXT(LastError(), "Не задан аргумент frameLen");
}

/* A function-0x14 answer payload of 16 bytes: channel 5, format 0xA5, three words. */
static const uint8_t kAnswer14[16] = {0x08, 0xFA, 0x01, 0x00, 0x00, 0x14, 0x01, 0x05,
                                      0x00, 0xA5, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60};

/* kAnswer14 framed into `frame` (capacity FT3_FRAME_MAX); returns the frame's length. */
static size_t Frame14(uint8_t* frame) {
    size_t len = sizeof kAnswer14;
    memcpy(frame, kAnswer14, len);
    CHECK_STATUS(ft3.MakePackageFT31(frame, &len, FT3_FRAME_MAX, 0), FT3_OK);
    return len;
}

static void FramesMadeAndExtracted(void) {
    uint8_t frame[FT3_FRAME_MAX];
    size_t len = Frame14(frame);
    /* L = 16: a full first block and a second block of one data byte, each with its checksum. */
    CHECK(len == 23);
    CHECK(frame[0] == 0xA0 && frame[1] == 0x26 && frame[2] == 16);
    CHECK(frame[3] == (0x08 | 0x80));
    CHECK(((unsigned)frame[18] << 8 | frame[19]) == Crc16(frame + 2, 16));
    CHECK(((unsigned)frame[21] << 8 | frame[22]) == Crc16(frame + 20, 1));

    bool isNew = false;
    CHECK_STATUS(ft3.TestNew(frame[3], &isNew), FT3_OK);
    CHECK(isNew);
    CHECK_STATUS(ft3.TestPackageCRC_FT3(frame, len, 0), FT3_OK);

    CHECK_STATUS(ft3.ExtractPackageFT31(frame, &len), FT3_OK);
    CHECK(len == sizeof kAnswer14);
    CHECK(frame[0] == (0x08 | 0x80) && memcmp(frame + 1, kAnswer14 + 1, len - 1) == 0);

    uint8_t count = 0, format = 0, pos = 0;
    uint16_t address = 0;
    bool trusted = false, present = false;
    CHECK_STATUS(ft3.GetCountDT_14(frame, len, &count), FT3_OK);
    CHECK_STATUS(ft3.GetAddrCH_14(frame, len, &address), FT3_OK);
    CHECK_STATUS(ft3.GetFormatDT_14(frame, len, &format), FT3_OK);
    CHECK_STATUS(ft3.IsLastTrust_14(frame, len, &trusted), FT3_OK);
    CHECK_STATUS(ft3.IsFldPresent_14(frame, len, &present), FT3_OK);
    CHECK_STATUS(ft3.GetPosDT_14(frame, len, &pos), FT3_OK);
    CHECK(count == 1 && address == 5 && format == 5 && trusted && present && pos == 10);
    /* The accessors read inside the array only. */
    CHECK_STATUS(ft3.GetFormatDT_14(frame, 9, &format), FT3_E_SHARE);

    /* A position that walks off the array. */
    int16_t block = 2, at = 15;
    CHECK_STATUS(ft3.NextPosFT3(frame, 17, &block, &at, false), FT3_E_SHARE);
}

static void BrokenChecksum(void) {
    uint8_t frame[FT3_FRAME_MAX];
    size_t len = Frame14(frame);
    frame[12] ^= 0x01;
    CHECK_STATUS(ft3.ExtractPackageFT31(frame, &len), FT3_E_CRC);
    const char* message = LastError();
    CHECK(strncmp(message, "Ошибка CRC.\rНадо : ", strlen("Ошибка CRC.\rНадо : ")) == 0);
    CHECK(EndsWith(message, " при ответе от контроллера с адресом 1"));
    /* The array holds the stage the check reached: the frame, marked in byte 7. */
    CHECK(len == 23);
    CHECK(frame[7] == 0xF3);
}

static void CapacityOneByteShort(void) {
    /* The 16-byte payload makes a 23-byte frame; 22 bytes of room are too few. */
    uint8_t* buf = malloc(22);
    CHECK(buf != NULL);
    if (buf == NULL) {
        return;
    }
    memcpy(buf, kAnswer14, sizeof kAnswer14);
    size_t len = sizeof kAnswer14;
    CHECK_STATUS(ft3.MakePackageFT31(buf, &len, 22, 0), FT3_E_SHARE);
    CHECK(len == sizeof kAnswer14);
    CHECK(memcmp(buf, kAnswer14, len) == 0);
    free(buf);

    buf = malloc(23);
    CHECK(buf != NULL);
    if (buf == NULL) {
        return;
    }
    memcpy(buf, kAnswer14, sizeof kAnswer14);
    len = sizeof kAnswer14;
    CHECK_STATUS(ft3.MakePackageFT31(buf, &len, 23, 0), FT3_OK);
    CHECK(len == 23);
    /* A length above the capacity is refused as it stands. */
    len = 24;
    CHECK_STATUS(ft3.MakePackageFT3(buf, &len, 23, 0), FT3_E_OTHER);
    free(buf);
}

static void Texts(void) {
    static const char kName163[] =
        "Отклонение значения параметра относительно ранее переданного значения превысило "
        "значение \"мертвой\" зоны (апертурное отклонение)";
    char text[512];
    size_t needed = 0;
    CHECK_STATUS(ft3.GetEventName(163, text, sizeof text, &needed), FT3_OK);
    CHECK_TEXT(text, kName163);
    CHECK(needed == sizeof kName163);
    CHECK_STATUS(ft3.GetNameEvent(163, text, sizeof text, NULL), FT3_OK);
    CHECK_TEXT(text, kName163);
    CHECK_STATUS(ft3.GetEventName(200, text, sizeof text, NULL), FT3_OK);
    CHECK_TEXT(text, "200");

    /* A small buffer gets a terminated text cut at a character boundary (two bytes each here),
     * and the size of the whole text. */
    char small[12];
    memset(small, 'x', sizeof small);
    CHECK_STATUS(ft3.GetEventName(163, small, sizeof small, &needed), FT3_OK);
    CHECK_TEXT(small, "Откло");
    CHECK(needed == sizeof kName163);
    /* Only the size. */
    needed = 0;
    CHECK_STATUS(ft3.GetEventName(163, NULL, 0, &needed), FT3_OK);
    CHECK(needed == sizeof kName163);

    CHECK_STATUS(ft3.DecodeDevState(0x21, text, sizeof text, NULL), FT3_OK);
    CHECK_TEXT(text, "Обнаружена ошибка процедуры.Рестарт вторичной станции.");
    CHECK_STATUS(ft3.TestInputCod(13, text, sizeof text, NULL), FT3_OK);
    CHECK_TEXT(text, "Ошибка №13. ");
    CHECK_STATUS(ft3.TestStateDev(0x08, text, sizeof text, NULL), FT3_OK);
    CHECK_TEXT(text, "Переполнение архива событий.\r");
    /* Bits 2..5 = 15: the third character is the letter 'A' + 1 * 8 + 2 (bits 0..1 and 20..22). */
    CHECK_STATUS(ft3.DecodeIDDevFT3(0x22007D, text, sizeof text, NULL), FT3_OK);
    CHECK_TEXT(text, "ABK02C");

    /* The last error, cut the same way. */
    CHECK_STATUS(ft3.CRC_FT3(NULL, 0, 0, 1), FT3_E_SHARE);
    char cut[8];
    CHECK(ft3.ft3_last_error(cut, sizeof cut) == sizeof "Выход за границы массива");
    CHECK_TEXT(cut, "Вых");
}

static void* FailElsewhere(void* unused) {
    (void)unused;
    ft3.CalcLenPackageFT3(0, NULL);
    return NULL;
}

static void LastErrorPerThread(void) {
    /* A failure on another thread leaves this thread's message alone. */
    CHECK_STATUS(ft3.CRC_FT3(NULL, 0, 0, 1), FT3_E_SHARE);
    pthread_t other;
    CHECK(pthread_create(&other, NULL, FailElsewhere, NULL) == 0);
    pthread_join(other, NULL);
    CHECK_TEXT(LastError(), "Выход за границы массива");
}

static void Times(void) {
    /* 2026-12-25 13:07:12.345; the flag bits of minute, hour, day and year are ignored. */
    const uint8_t t[7] = {0x39, 0x30, 0x87, 0x8D, 0xF9, 0x0C, 0x9A};
    const double expected = 46381 + (13 * 3600 + 7 * 60 + 12.345) / 86400.0;
    double value = 0;
    CHECK_STATUS(ft3.Time2aToDateTime(t, &value), FT3_OK);
    CHECK(value > expected - 1e-9 && value < expected + 1e-9);
    const uint8_t buf[9] = {0xEE, 0xEE, 0x39, 0x30, 0x87, 0x8D, 0xF9, 0x0C, 0x9A};
    CHECK_STATUS(ft3.DecodeTime_2a(buf, sizeof buf, 4, false, &value), FT3_OK);
    CHECK(value > 46381 + (13 * 3600 + 7 * 60) / 86400.0 - 1e-9 &&
          value < 46381 + (13 * 3600 + 7 * 60) / 86400.0 + 1e-9);
    CHECK_STATUS(ft3.DecodeTime_2a(buf, sizeof buf, 3, true, &value), FT3_E_SHARE);

    /* Month 0 is no date. */
    const uint8_t bad[7] = {0, 0, 0, 0, 1, 0, 26};
    value = 7;
    CHECK_STATUS(ft3.Time2aToDateTime(bad, &value), FT3_E_OTHER);
    CHECK(value == 7);
}

static void Events(void) {
    uint8_t len8 = 0;
    CHECK_STATUS(ft3.LongEventLen(&len8), FT3_OK);
    CHECK(len8 == 20);
    CHECK_STATUS(ft3.ShortEventLen(&len8), FT3_OK);
    CHECK(len8 == 8);

    ft3_event ev, untouched;
    memset(&untouched, 0xAB, sizeof untouched);

    /* A short 192 is refused with the text that names 136; array and event stay as they were. */
    uint8_t short192[8] = {192, 0, 1, 0, 2, 3, 4, 5};
    size_t len = sizeof short192;
    memcpy(&ev, &untouched, sizeof ev);
    CHECK_STATUS(ft3.GetEvntDT(short192, &len, 0, true, false, &ev), FT3_E_SHARE);
    CHECK_TEXT(LastError(), "Событие 136 типа не поддерживает короткий формат");
    CHECK(len == sizeof short192 && short192[0] == 192);
    CHECK(memcmp(&ev, &untouched, sizeof ev) == 0);

    /* An output event: its class, fields and description; FreeBuf empties the array. */
    uint8_t output[20] = {169,  0x42, 5,    0,    0x39, 0x30, 0x87, 0x8D, 0xF9, 0x0C,
                          0x9A, 0xEF, 0xBE, 0x55, 1,    0x80, 0x85, 7,    12,   0x21};
    len = sizeof output;
    CHECK_STATUS(ft3.GetEvntDT(output, &len, 0, true, true, &ev), FT3_OK);
    CHECK(len == 0);
    CHECK_TEXT(ev.ClassName, "TEvTU169");
    CHECK(ev.IsLong && ev.Code == 169 && ev.Source == 0x42 && ev.Channel == 5);
    CHECK(ev.Aux == 0xBEEF && ev.AuxByte == 0x55 && ev.DataLen == 6);
    CHECK(ev.AuxBytes[0] == 0x9A && ev.AuxBytes[3] == 0x55);
    CHECK(ev.Data[0] == 1 && ev.Data[5] == 0x21);
    CHECK(ev.Time > 46381.5);
    CHECK_TEXT(ev.Description, "Процедура  Вкл, Канал=    5 (Порт: 2, Адр:   7, Канал: 268) "
                               "(ошибка=\"Да \", во время ТУ=\"Да \", № выхода=  5)");

    /* Every code names its class in both formats; the short format is refused for the long-only
     * classes alone. */
    for (int code = 0; code < 256; ++code) {
        uint8_t record[20] = {(uint8_t)code};
        len = sizeof record;
        CHECK_STATUS(ft3.GetEvntDT(record, &len, 0, false, true, &ev), FT3_OK);
        CHECK(ev.ClassName[0] == 'T' && ev.Code == code);
        const int longOnly = code == 136 || code == 141 || code == 143 || code == 159 ||
                             code == 161 || (code >= 192 && code <= 198);
        CHECK_STATUS(ft3.GetEvntDT(record, &len, 0, false, false, &ev),
                     longOnly ? FT3_E_SHARE : FT3_OK);
    }
    static const struct {
        uint8_t code;
        const char* name;
    } kClasses[] = {{13, "TEv13"},     {128, "TEvTC128"},    {159, "TEvTIT159"}, {160, "TEvOneTIT"},
                    {168, "TEvTU168"}, {177, "TEvNotAcive"}, {200, "TEventFT3"}};
    for (size_t i = 0; i < sizeof kClasses / sizeof kClasses[0]; ++i) {
        uint8_t record[20] = {kClasses[i].code};
        len = sizeof record;
        CHECK_STATUS(ft3.GetEvntDT(record, &len, 0, false, true, &ev), FT3_OK);
        CHECK_TEXT(ev.ClassName, kClasses[i].name);
    }

    /* The longest description there is fits its field. */
    uint8_t widest[20] = {169, 0, 0xFF, 0xFF};
    memset(widest + 14, 0xFF, 6);
    len = sizeof widest;
    CHECK_STATUS(ft3.GetEvntDT(widest, &len, 0, false, true, &ev), FT3_OK);
    CHECK(strlen(ev.Description) > 100);

    /* Records near position 255: their bounds never wrap around the byte. */
    uint8_t* buf = calloc(270, 1);
    CHECK(buf != NULL);
    if (buf == NULL) {
        return;
    }
    buf[5] = 0x33; /* where bytes 11 and 12 of a record at 250 would land if the sum wrapped */
    buf[6] = 0x44;
    buf[250] = 9; /* a short clock setting: its bytes 11 and 12 lie beyond an array of 258 */
    len = 258;
    CHECK_STATUS(ft3.GetEvntDT(buf, &len, 250, false, false, &ev), FT3_OK);
    CHECK_TEXT(ev.ClassName, "TEv09");
    CHECK(ev.Index == -1 && ev.Byte11 == 0 && ev.DataLen == 7);
    buf[250] = 0; /* a restart, with byte 11 inside the array and byte 12 beyond it */
    buf[261] = 0x77;
    len = 262;
    CHECK_STATUS(ft3.GetEvntDT(buf, &len, 250, false, false, &ev), FT3_OK);
    CHECK_TEXT(ev.ClassName, "TEv00");
    CHECK(ev.Index == -1);
    buf[262] = 4;
    len = 263;
    CHECK_STATUS(ft3.GetEvntDT(buf, &len, 250, false, false, &ev), FT3_OK);
    CHECK(ev.Index == 3);
    /* A long record at 250 needs 270 bytes. */
    len = 269;
    CHECK_STATUS(ft3.GetEvntDT(buf, &len, 250, false, true, &ev), FT3_E_SHARE);
    CHECK_TEXT(LastError(), "Нет данных для формирования события");
    len = 270;
    CHECK_STATUS(ft3.GetEvntDT(buf, &len, 250, false, true, &ev), FT3_OK);
    CHECK(ev.IsLong && ev.Aux == 0x0477 && ev.Time == 0);
    free(buf);
}

/* A clock in milliseconds that counts its readings. */
struct Clock {
    int readings;
};

static int64_t ReadClock(void* ctx) {
    ++((struct Clock*)ctx)->readings;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

/* A switch request for local block `block` (on), framed into buf; returns its length. */
static size_t SwitchRequest(uint8_t* buf, uint8_t block) {
    const uint8_t payload[9] = {0x03, 0x00, 0xFA, 0x00, 0x00, 0x50, block, 0x01, 0x01};
    size_t len = sizeof payload;
    memcpy(buf, payload, len);
    CHECK_STATUS(ft3.MakePackageFT31(buf, &len, FT3_FRAME_MAX, 0), FT3_OK);
    return len;
}

/* The simulator's program on a pseudo-terminal: block 0 answers, block 1 is dead. Returns its
 * process id and the line's path, or -1. */
static pid_t StartSimulator(const char* program, char* path, size_t size) {
    int out[2];
    if (pipe(out) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {(char*)program, "--blocks", "1",       "--cables", "1",
                    "--dead-block", "1",        "--quiet", NULL};
    pid_t pid = -1;
    int error = posix_spawn(&pid, program, &actions, NULL, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (error != 0) {
        close(out[0]);
        return -1;
    }
    FILE* lines = fdopen(out[0], "r");
    if (lines == NULL || fgets(path, (int)size, lines) == NULL) {
        kill(pid, SIGTERM);
        waitpid(pid, NULL, 0);
        if (lines != NULL) {
            fclose(lines);
        }
        return -1;
    }
    path[strcspn(path, "\n")] = '\0';
    fclose(lines); /* the simulator prints nothing more under --quiet */
    return pid;
}

static void Exchanges(const char* simulator) {
    ft3_port* port = NULL;
    CHECK_STATUS(ft3.ft3_port_open(0, NULL, &port), FT3_E_PORT);
    CHECK(port == NULL);

    char path[256];
    pid_t sim = StartSimulator(simulator, path, sizeof path);
    CHECK(sim > 0);
    if (sim <= 0) {
        return;
    }
    setenv("KELVO_PORT_9", path, 1);
    const ft3_line line = {19200, 8, 0, 0};
    CHECK_STATUS(ft3.ft3_port_open(9, &line, &port), FT3_OK);
    if (port != NULL) {
        uint8_t buf[FT3_FRAME_MAX];
        size_t len = SwitchRequest(buf, 0);

        /* With a clock: read once after the send and once after the answer. */
        struct Clock clock = {0};
        int64_t answerTime = -5;
        CHECK_STATUS(
            ft3.ExchangeFT3Ex(port, buf, &len, sizeof buf, 1000, ReadClock, &clock, &answerTime),
            FT3_OK);
        CHECK(clock.readings == 2);
        CHECK(answerTime >= 0 && answerTime < 1000);
        /* The answer payload: to us from the controller, function 0x50, the request's data. */
        const uint8_t answer[9] = {0x88, 0xFA, 0x00, 0x00, 0x00, 0x50, 0x00, 0x01, 0x01};
        CHECK(len == sizeof answer && memcmp(buf, answer, len) == 0);

        /* Without one the answer time is -1. */
        len = SwitchRequest(buf, 0);
        CHECK_STATUS(ft3.ExchangeFT3Ex(port, buf, &len, sizeof buf, 1000, NULL, NULL, &answerTime),
                     FT3_OK);
        CHECK(answerTime == -1);
        CHECK(len == sizeof answer && memcmp(buf, answer, len) == 0);

        /* A dead block: no answer within the time-out, and the array holds A0 26 L. */
        len = SwitchRequest(buf, 1);
        CHECK_STATUS(
            ft3.ExchangeFT3Ex(port, buf, &len, sizeof buf, 100, ReadClock, &clock, &answerTime),
            FT3_E_NO_REPLY);
        CHECK(EndsWith(LastError(), " для контроллера с адресом 0\r"));
        CHECK(len == 3 && buf[0] == 0xA0 && buf[1] == 0x26);

        /* An exchange needs room for the longest answer before it sends anything. */
        len = SwitchRequest(buf, 0);
        CHECK_STATUS(ft3.ExchangeFT3(port, buf, &len, FT3_FRAME_MAX - 1), FT3_E_SHARE);
        CHECK_STATUS(
            ft3.ExchangeFT3Ex(port, buf, &len, FT3_FRAME_MAX - 1, 1000, NULL, NULL, &answerTime),
            FT3_E_SHARE);
        CHECK(len == 20);
        /* The request was not sent: the next answer is the one to this request. */
        CHECK_STATUS(ft3.ExchangeFT3Ex(port, buf, &len, sizeof buf, 1000, NULL, NULL, &answerTime),
                     FT3_OK);
        CHECK(len == sizeof answer && memcmp(buf, answer, len) == 0);
    }
    CHECK_STATUS(ft3.ft3_port_close(port), FT3_OK);

    kill(sim, SIGTERM);
    waitpid(sim, NULL, 0);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: test_ft3_c <libft3.so.1> <kelvo_simulator>\n");
        return 2;
    }
    void* lib = Load(argv[1]);
    if (lib == NULL) {
        return 1;
    }
    Checksums();
    FramesMadeAndExtracted();
    BrokenChecksum();
    CapacityOneByteShort();
    Texts();
    LastErrorPerThread();
    Times();
    Events();
    Exchanges(argv[2]);
    dlclose(lib);

    if (failures > 0) {
        fprintf(stderr, "%d check(s) failed\n", failures);
        return 1;
    }
    printf("libft3 from C: every check passed\n");
    return 0;
}
