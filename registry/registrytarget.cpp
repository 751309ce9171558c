/*
 * Turns the text a user gives for the registry into a RegistryTarget and back again. Text that
 * starts with a scheme must use postgresql or postgres, and is split into user, host, port,
 * database name and passed libpq parameters. Any other non-blank text is taken as an SQLite file
 * path, made absolute. Each failure writes a message in the chosen language to *error and returns
 * std::nullopt. display() rebuilds an address without a password, and postgresOptions() renders
 * the passed parameters as a libpq connection string.
 */
#include "registry/registrytarget.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>
#include <QUrl>

namespace {

using namespace RegistryTexts;

// libpq parameters that an address may carry besides host, port, user and dbname.
const QStringList PassedOptions = {QStringLiteral("sslmode"),         QStringLiteral("sslrootcert"),
                                   QStringLiteral("sslcert"),         QStringLiteral("sslkey"),
                                   QStringLiteral("connect_timeout"), QStringLiteral("application_name")};

// Without it an unreachable server would hold the production loop for minutes (the TCP timeout).
constexpr int DefaultConnectTimeoutSeconds = 10;

// Percent-decodes one part of an address, so "%2Frun%2Fpg" becomes "/run/pg".
QString decoded(const QString &text)
{
    return QUrl::fromPercentEncoding(text.toUtf8());
}

bool setPort(RegistryTarget *target, const QString &text, const QString &address, QString *error,
             RegistryLanguage language)
{
    bool ok = false;
    const int port = text.toInt(&ok);
    // toInt alone would accept a sign such as "+80", so the digits-only match is also required.
    // Leading zeros pass: "0080" gives 80. Empty text fails, so "host:" with nothing after the
    // colon is refused.
    if (!ok || port < 1 || port > 65535 || !QRegularExpression(QStringLiteral("^[0-9]+$")).match(text).hasMatch()) {
        *error = BadPort.in(language).arg(address, text);
        return false;
    }
    // Left untouched, port stays -1, which leaves the choice to libpq.
    target->port = port;
    return true;
}

// scheme://[user@][host][:port][/dbname][?key=value&...]
std::optional<RegistryTarget> parsePostgres(const QString &address, const QString &rest, QString *error,
                                            RegistryLanguage language)
{
    RegistryTarget target;
    target.kind = RegistryTarget::Kind::Postgres;

    QString main = rest;
    QString query;
    const int question = main.indexOf(QLatin1Char('?'));
    if (question >= 0) {
        query = main.mid(question + 1);
        main.truncate(question);
    }
    QString authority = main;
    const int slash = main.indexOf(QLatin1Char('/'));
    if (slash >= 0) {
        authority = main.left(slash);
        // Everything after the first slash is the name, later slashes included.
        target.databaseName = decoded(main.mid(slash + 1));
    }
    const int at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0) {
        const QString userInfo = authority.left(at);
        authority = authority.mid(at + 1);
        // Any colon marks the user:password form, and it is refused even when the password is
        // empty.
        if (userInfo.contains(QLatin1Char(':'))) {
            *error = PasswordInAddress.in(language);
            return std::nullopt;
        }
        target.user = decoded(userInfo);
    }
    QString hostPart = authority;
    // For "[::1]:5433" the host is "::1" and the port 5433. "[::1]x" and a missing ']' are
    // refused.
    if (authority.startsWith(QLatin1Char('['))) { // [IPv6]:port
        const int close = authority.indexOf(QLatin1Char(']'));
        const QString after = close < 0 ? QString() : authority.mid(close + 1);
        if (close < 0 || (!after.isEmpty() && !after.startsWith(QLatin1Char(':')))) {
            *error = BadAddress.in(language).arg(address, authority);
            return std::nullopt;
        }
        hostPart = authority.mid(1, close - 1);
        if (!after.isEmpty() && !setPort(&target, after.mid(1), address, error, language))
            return std::nullopt;
    } else {
        const int colon = authority.lastIndexOf(QLatin1Char(':'));
        if (colon >= 0) {
            hostPart = authority.left(colon);
            if (!setPort(&target, authority.mid(colon + 1), address, error, language))
                return std::nullopt;
        }
    }
    // Decoding comes after the port split, so an encoded colon or slash stays part of the host.
    target.host = decoded(hostPart);

    bool timeoutGiven = false;
    // Empty pieces such as "a=1&&b=2" are skipped. A key without '=' gets an empty value.
    const QStringList pairs = query.split(QLatin1Char('&'), Qt::SkipEmptyParts);
    for (const QString &pair : pairs) {
        const int equals = pair.indexOf(QLatin1Char('='));
        const QString key = decoded(equals < 0 ? pair : pair.left(equals));
        const QString value = equals < 0 ? QString() : decoded(pair.mid(equals + 1));
        if (key == QLatin1String("password")) {
            *error = PasswordInAddress.in(language);
            return std::nullopt;
        }
        // The driver turns ';' into a separator between parameters.
        if (value.contains(QLatin1Char(';'))) {
            *error = BadAddress.in(language).arg(address, pair);
            return std::nullopt;
        }
        // Query values are read after the address parts, so they override them, and a later
        // duplicate overrides an earlier one.
        if (key == QLatin1String("host")) {
            target.host = value;
        } else if (key == QLatin1String("port")) {
            if (!setPort(&target, value, address, error, language))
                return std::nullopt;
        } else if (key == QLatin1String("user")) {
            target.user = value;
        } else if (key == QLatin1String("dbname")) {
            target.databaseName = value;
        } else if (PassedOptions.contains(key)) {
            timeoutGiven = timeoutGiven || key == QLatin1String("connect_timeout");
            // Passed options keep their order, and a repeated key is appended again.
            target.options.append({key, value});
        } else {
            *error = UnknownOption.in(language).arg(address, key,
                                                    (QStringList{QStringLiteral("host"), QStringLiteral("port"),
                                                                 QStringLiteral("user"), QStringLiteral("dbname")} +
                                                     PassedOptions)
                                                        .join(QStringLiteral(", ")));
            return std::nullopt;
        }
    }
    // The default goes last, and only when the address gave no connect_timeout of its own.
    if (!timeoutGiven)
        target.options.append({QStringLiteral("connect_timeout"), QString::number(DefaultConnectTimeoutSeconds)});
    // Checked after the query, so "dbname=" can supply the name. An empty value still fails.
    if (target.databaseName.isEmpty()) {
        *error = NoDatabaseName.in(language).arg(address);
        return std::nullopt;
    }
    return target;
}

// A value in a libpq connection string: quoted, with \ and ' escaped.
QString conninfoValue(QString value)
{
    // Backslashes are doubled before quotes are escaped; the other order would double the
    // backslash added for each quote. a'b\c becomes 'a\'b\\c'.
    value.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

} // namespace

std::optional<RegistryTarget> RegistryTarget::parse(const QString &text, QString *error, RegistryLanguage language)
{
    // Only all-blank text is refused. Other text is used untrimmed.
    if (text.trimmed().isEmpty()) {
        *error = NoTarget.in(language);
        return std::nullopt;
    }
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*)://"));
    const QRegularExpressionMatch match = scheme.match(text);
    if (match.hasMatch()) {
        const QString name = match.captured(1).toLower();
        if (name != QLatin1String("postgresql") && name != QLatin1String("postgres")) {
            *error = UnknownScheme.in(language).arg(text);
            return std::nullopt;
        }
        return parsePostgres(text, text.mid(match.capturedLength()), error, language);
    }
    RegistryTarget target;
    target.kind = Kind::Sqlite;
    // Relative paths resolve against the current directory. Nothing here checks that the file
    // exists.
    target.path = QFileInfo(text).absoluteFilePath();
    return target;
}

QString RegistryTarget::defaultPath()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("registry.sqlite"));
}

RegistryTarget RegistryTarget::defaultTarget()
{
    RegistryTarget target;
    target.path = defaultPath();
    // The only target built here that may create its missing directory.
    target.createDirectory = true;
    return target;
}

QString RegistryTarget::display() const
{
    if (kind == Kind::Sqlite)
        return path;
    QString address = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        address += QString::fromUtf8(QUrl::toPercentEncoding(user)) + QLatin1Char('@');
    QStringList query;
    if (host.startsWith(QLatin1Char('/'))) { // a socket directory reads better as a parameter
        query << QStringLiteral("host=") + host;
        if (port > 0)
            query << QStringLiteral("port=") + QString::number(port);
    } else {
        // A host with a colon is an IPv6 address and needs brackets, or its colons would read as a
        // port.
        address += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
        if (port > 0)
            address += QLatin1Char(':') + QString::number(port);
    }
    address += QLatin1Char('/') + QString::fromUtf8(QUrl::toPercentEncoding(databaseName));
    if (!query.isEmpty())
        address += QLatin1Char('?') + query.join(QLatin1Char('&'));
    return address;
}

// Gives space-separated key='value' pairs, such as "sslmode='require' connect_timeout='10'". Keys
// come from the fixed list and are left unquoted.
QString RegistryTarget::postgresOptions() const
{
    QStringList parts;
    for (const auto &option : options)
        parts << option.first + QLatin1Char('=') + conninfoValue(option.second);
    return parts.join(QLatin1Char(' '));
}
