/*
 * Parses a text of [alias NAME] and [user NAME@ALIAS] sections into a Config, fills in default
 * directories, and caches the configuration named by QD_STANDIN_CONFIG. parse walks the lines
 * keeping at most one open section, an alias or a user, and each key = value line goes to that
 * section. A user section looks up an alias already read, so it must come after that alias's
 * section. current() parses again only when the variable's value changes, under a static mutex; an
 * unset or empty variable selects the text builtIn gives.
 */
#include "engine/Config.h"

#include "sql/Lexer.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qdsi::engine {

namespace {

// Strips spaces, tabs and carriage returns, so getline's lines from a file with CRLF endings lose
// their trailing CR; an all-blank line becomes empty.
std::string trim(const std::string &s)
{
    const size_t b = s.find_first_not_of(" \t\r");
    const size_t e = s.find_last_not_of(" \t\r");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// User names fold to upper case unless written in double quotes, as the server folds them.
std::string userName(const std::string &written)
{
    // A quoted name keeps its case without the quotes: "hr" in quotes gives hr, while hr gives HR.
    // A single quote character alone is upper-cased like any other name.
    if (written.size() >= 2 && written.front() == '"' && written.back() == '"')
        return written.substr(1, written.size() - 2);
    return sql::upperCase(written);
}

// Any other value, including an empty one or "no", reads as false.
bool yes(const std::string &value)
{
    const std::string v = sql::upperCase(value);
    return v == "YES" || v == "TRUE" || v == "1" || v == "ON";
}

// `line` serves only the error message.
PasswordState stateNamed(const std::string &value, int line)
{
    const std::string v = sql::upperCase(value);
    if (v == "OPEN")
        return PasswordState::Open;
    if (v == "EXPIRING")
        return PasswordState::Expiring;
    if (v == "GRACE")
        return PasswordState::Grace;
    if (v == "EXPIRED")
        return PasswordState::Expired;
    if (v == "LOCKED")
        return PasswordState::Locked;
    throw std::runtime_error(
        "line " + std::to_string(line) + ": unknown password state \"" + value + "\"");
}

} // namespace

// A QD_HOME that is set but empty is ignored; without HOME the path is relative to the working
// directory.
std::string programDirectory()
{
    const char *home = std::getenv("QD_HOME");
    if (home && *home)
        return home;
    const char *user = std::getenv("HOME");
    return std::string(user ? user : ".") + "/.config/QuarloDesk";
}

std::shared_ptr<Config> Config::parse(const std::string &text, const std::string &baseDirectory)
{
    auto config = std::make_shared<Config>();
    std::istringstream in(text);
    std::string raw;
    // At most one of these two is set; both are cleared at every section header.
    AliasEntry *alias = nullptr;
    UserEntry *user = nullptr;
    int lineNumber = 0;
    while (std::getline(in, raw)) {
        ++lineNumber;
        const std::string line = trim(raw);
        // Comments are whole lines only, so "password = a#b" keeps the #.
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        // Carries the line number; current() puts the file's path in front of it.
        const auto fail = [&](const std::string &what) {
            throw std::runtime_error("line " + std::to_string(lineNumber) + ": " + what);
        };
        if (line.front() == '[') {
            if (line.back() != ']')
                fail("section header without ']'");
            // The first word of the header names the kind, case-insensitively, and the rest is the
            // name; "[alias]" without a name fails as an unknown section.
            const std::string header = trim(line.substr(1, line.size() - 2));
            const size_t space = header.find(' ');
            const std::string kind = sql::upperCase(header.substr(0, space));
            const std::string name
                = space == std::string::npos ? "" : trim(header.substr(space + 1));
            user = nullptr;
            alias = nullptr;
            if (kind == "ALIAS" && !name.empty()) {
                // A repeated alias section reopens the same entry, so its later keys add to or
                // overwrite the earlier ones.
                alias = &config->m_aliases[sql::upperCase(name)];
                alias->name = sql::upperCase(name);
            } else if (kind == "USER" && !name.empty()) {
                // rfind splits at the last @, so a user name containing @ keeps all of it but the
                // alias.
                const size_t at = name.rfind('@');
                if (at == std::string::npos)
                    fail("a user section is written [user NAME@ALIAS]");
                const std::string aliasName = sql::upperCase(trim(name.substr(at + 1)));
                const auto found = config->m_aliases.find(aliasName);
                if (found == config->m_aliases.end())
                    fail("user of unknown alias \"" + aliasName + "\"");
                const std::string uname = userName(trim(name.substr(0, at)));
                // A repeated user section under the same alias also reopens the same entry.
                user = &found->second.users[uname];
                user->name = uname;
            } else {
                fail("unknown section \"" + header + "\"");
            }
            continue;
        }
        // The split is at the first =, so a value may itself contain =.
        const size_t eq = line.find('=');
        if (eq == std::string::npos)
            fail("expected key = value");
        const std::string key = sql::upperCase(trim(line.substr(0, eq)));
        const std::string value = trim(line.substr(eq + 1));
        if (alias) {
            if (key == "DIRECTORY")
                alias->directory
                    = value.empty() || value[0] == '/' ? value : baseDirectory + "/" + value;
            else if (key == "BANNER")
                alias->banner = value;
            else if (key == "DEMO")
                alias->demo = yes(value);
            else if (key == "DEFAULT")
                config->m_defaultAlias = yes(value) ? alias->name : config->m_defaultAlias;
            else if (key == "LOCK_WAIT_MS")
                alias->lockWaitMs = std::max(0, std::atoi(value.c_str()));
            else if (key == "CASE_SENSITIVE_PASSWORDS")
                alias->caseSensitivePasswords = yes(value);
            else if (key == "DEBUG_PACKAGE")
                alias->debugPackage = yes(value);
            else if (key == "PROBE_VERSION") {
                // Exactly one dot with digits on both sides: "12.2" gives 12 and 2, while ".5",
                // "5.", "1.2.3" and "1.x" fail. The nine-character limit keeps atoi within an int.
                const size_t dot = value.find('.');
                if (dot == std::string::npos || dot == 0 || dot + 1 == value.size()
                    || value.find_first_not_of("0123456789.") != std::string::npos
                    || value.find('.', dot + 1) != std::string::npos || value.size() > 9)
                    fail("probe_version \"" + value + "\" is not MAJOR.MINOR");
                alias->probeMajor = std::atoi(value.substr(0, dot).c_str());
                alias->probeMinor = std::atoi(value.substr(dot + 1).c_str());
            } else if (key == "SHOWCASE_ORDERS") {
                // Digits only, at least 20: "20" passes, "019" fails because it reads as 19, and
                // nine digits at most keep atoi from overflowing.
                if (value.empty() || value.size() > 9
                    || value.find_first_not_of("0123456789") != std::string::npos
                    || std::atoi(value.c_str()) < 20)
                    fail("showcase_orders \"" + value + "\" is not a number from 20 up");
                alias->showcaseOrders = std::atoi(value.c_str());
            } else if (key == "BFILE_DIRECTORY")
                alias->bfileDirectory
                    = value.empty() || value[0] == '/' ? value : baseDirectory + "/" + value;
            else
                fail("unknown alias key \"" + key + "\"");
        } else if (user) {
            if (key == "PASSWORD")
                user->password = value;
            else if (key == "STATE")
                user->state = stateNamed(value, lineNumber);
            else if (key == "SYSDBA_ONLY")
                user->sysdbaOnly = yes(value);
            else if (key == "SYSDBA")
                user->sysdba = yes(value);
            else if (key == "SYSOPER")
                user->sysoper = yes(value);
            else
                fail("unknown user key \"" + key + "\"");
        } else {
            // A key before the first section header.
            fail("key outside a section");
        }
    }
    // Defaults are filled in after every line is read, so the bfile default follows the final
    // directory: alias DEMO without keys gives <programDirectory>/standin/DEMO and
    // .../DEMO/bfiles.
    for (auto &[name, entry] : config->m_aliases) {
        if (entry.directory.empty())
            entry.directory = programDirectory() + "/standin/" + name;
        if (entry.bfileDirectory.empty())
            entry.bfileDirectory = entry.directory + "/bfiles";
    }
    return config;
}

std::shared_ptr<Config> Config::builtIn()
{
    // No directory is given here, so the base directory is used only through the defaults filled
    // in after parsing.
    return parse(
        "[alias DEMO]\ndemo = yes\ndefault = yes\n[user DEMO@DEMO]\npassword = DEMO\n"
        "[user HR@DEMO]\npassword = HR\n[user SYSTEM@DEMO]\npassword = MANAGER\nsysdba = yes\n"
        "[user RETAIL@DEMO]\npassword = RETAIL\n",
        programDirectory());
}

std::shared_ptr<Config> Config::current()
{
    // These statics are shared by every call and read or written only under the lock.
    static std::mutex mutex;
    static std::shared_ptr<Config> loaded;
    static std::string loadedFrom = "\x01";
    const char *env = std::getenv("QD_STANDIN_CONFIG");
    const std::string path = env ? env : "";
    std::lock_guard lock(mutex);
    // The cache is keyed by path only, so edits to the same file are not read again.
    if (loaded && path == loadedFrom)
        return loaded;
    if (path.empty()) {
        loaded = builtIn();
    } else {
        std::ifstream in(path);
        if (!in)
            throw std::runtime_error("cannot read the stand-in configuration " + path);
        std::stringstream text;
        text << in.rdbuf();
        // The file's directory, for relative directories: "cfg.ini" alone gives ".".
        const size_t slash = path.rfind('/');
        const std::string base = slash == std::string::npos ? "." : path.substr(0, slash);
        try {
            loaded = parse(text.str(), base);
        } catch (const std::runtime_error &e) {
            throw std::runtime_error(path + ", " + e.what());
        }
    }
    // Reached only after a successful parse, so a failed load keeps the earlier configuration and
    // is tried again at the next call.
    loadedFrom = path;
    return loaded;
}

AliasEntry *Config::findAlias(const std::string &connect)
{
    // A blank connect string uses the default alias; with no default set, the lookup of an empty
    // name gives nullptr.
    std::string name = sql::upperCase(trim(connect));
    if (name.empty())
        name = m_defaultAlias;
    const auto it = m_aliases.find(name);
    return it == m_aliases.end() ? nullptr : &it->second;
}

} // namespace qdsi::engine
