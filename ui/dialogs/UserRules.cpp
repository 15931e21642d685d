#include "ui/dialogs/UserRules.h"

#include "model/base/Cp1251.h"

namespace {

// The characters that code page 1251 holds come back unchanged from a round trip through it.
bool FitsCp1251(const QString& text) {
    const std::string utf8 = text.toStdString();
    return Cp1251ToUtf8(Utf8ToCp1251(utf8)) == utf8;
}

// The characters of `text` that code page 1251 lacks, each once.
QString Unstorable(const QString& text) {
    QString characters;
    for (const char32_t u : text.toUcs4()) {
        const QString c = QString::fromUcs4(&u, 1);
        if (!FitsCp1251(c) && !characters.contains(c))
            characters += c;
    }
    return characters;
}

} // namespace

std::optional<QString> UserRules::Refusal(const UserEntry& entry) const {
    if (entry.Password != entry.Password1)
        return QString();
    if (entry.Name.isEmpty())
        return QStringLiteral("Имя пользователя не может быть пустым.");
    if (!FitsCp1251(entry.Name))
        return QStringLiteral("В имени пользователя есть символы, которые нельзя сохранить в "
                              "файле конфигурации: %1")
            .arg(Unstorable(entry.Name));
    if (OtherNames.contains(entry.Name, Qt::CaseSensitive))
        return QStringLiteral("Пользователь с именем \"%1\" уже есть.").arg(entry.Name);
    // The password is not repeated in the message: it may be read over the operator's shoulder.
    if (!FitsCp1251(entry.Password))
        return QStringLiteral("В пароле есть символы, которые нельзя сохранить в файле "
                              "конфигурации. Используйте русские и латинские буквы, цифры и "
                              "знаки препинания.");
    if (LastAdmin && !entry.IsAdmin)
        return QStringLiteral("Это последний администратор: без него никто не сможет менять "
                              "настройки и пользователей. Права администратора не сняты.");
    return std::nullopt;
}
