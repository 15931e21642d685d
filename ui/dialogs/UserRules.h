#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// What the user dialog holds when the operator presses "Изменить".
struct UserEntry {
    QString Name;
    QString Password;
    QString Password1; // the repeated password
    bool IsAdmin = false;
};

// The rules by which the user dialog refuses to close with OK.
struct UserRules {
    QStringList OtherNames; // the names of every other user, compared letter case included
    bool LastAdmin = false; // the user being changed is the only administrator

    // Why the entry is refused: nothing when it is accepted; an empty text when the refusal is
    // silent (the two passwords differ; two empty fields are equal); otherwise the message for
    // the operator. The name must not be empty or another user's; name and password must keep
    // to code page 1251, the only characters the configuration file stores (any other would come
    // back as "?" and lock the user out); the last administrator keeps the mark.
    std::optional<QString> Refusal(const UserEntry& entry) const;
};
