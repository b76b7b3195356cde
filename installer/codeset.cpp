/*
 * codeset.cpp --
 *
 *	Tcl 8.6 takes its system encoding from the name of the locale's
 *	character set, nl_langinfo(CODESET), and takes ISO 8859-1 without
 *	a word when it knows no encoding of that name.  Bytes are then read
 *	and written one to one, which keeps every file name and the user's
 *	home directory whole, but a typed letter beyond ASCII is written as
 *	a byte that the locale reads as another character.  Before the
 *	interpreter is made, this file gives Tcl the locale's character set
 *	where Tcl has an encoding of it under another name, and otherwise
 *	names the encoding in which typed text can still be written as it
 *	was typed: ASCII.
 */

#include "codeset.h"

#include <tcl.h>

#include <cctype>
#include <clocale>
#include <cstring>
#include <langinfo.h>
#include <string>

/*
 * Character sets of glibc's locales that Tcl names otherwise, with the Tcl
 * encoding of each.  Each was measured on a locale built from glibc's
 * charmap: the Tcl encoding reads every byte and byte pair that the locale
 * reads as the same characters, and writes every character that it holds
 * as bytes that the locale reads as that character.  Tcl finds the first
 * ones by itself; it misses the others (ISO 8859-2 among them), and leaves
 * their locales in ISO 8859-1.  The C and POSIX locales (ANSI_X3.4-1968)
 * keep Tcl's own choice: there a byte beyond ASCII is taken as it is, and
 * Tcl reads and writes it as a Latin-1 letter.
 */
static const struct {
    const char *codeset;
    const char *encoding;
} other_names[] = {
    {"ANSI_X3.4-1968", "iso8859-1"},
    {"IBM437", "cp437"},
    {"IBM850", "cp850"},
    {"IBM855", "cp855"},
    {"IBM857", "cp857"},
    {"IBM861", "cp861"},
    {"IBM863", "cp863"},
    {"IBM864", "cp864"},
    {"IBM866", "cp866"},
    {"IBM869", "cp869"},

    {"ISO-8859-2", "iso8859-2"},
    {"ISO-8859-4", "iso8859-4"},
    {"ISO-8859-7", "iso8859-7"},
    {"ISO-8859-11", "iso8859-11"},
    {"ISO-8859-14", "iso8859-14"},
    {"HP-THAI8", "iso8859-11"},
    {"IBM852", "cp852"},
    {"IBM860", "cp860"},
    {"IBM862", "cp862"},
    {"IBM865", "cp865"},
    {"GBK", "cp936"},
    {"MAC-CYRILLIC", "macUkraine"},
    {"MAC-UK", "macUkraine"},
};

/*
 *----------------------------------------------------------------------
 *
 * NormalizedName --
 *
 *	Brings the name of a character set to the form in which Tcl's name
 *	of an encoding and the C library's name of the same set coincide
 *	where Tcl took the set by its name: UTF-8 and utf-8, ISO-8859-5
 *	and iso8859-5, EUC-JP and euc-jp.
 *
 *	Returns name in lower case, without hyphens and underscores.
 *
 *----------------------------------------------------------------------
 */

static std::string
NormalizedName(const char *name)
{
    std::string normalized;
    for (const char *p = name; *p != '\0'; p++) {
        if (*p != '-' && *p != '_')
            normalized += char(tolower((unsigned char)*p));
    }
    return normalized;
}

/*
 *----------------------------------------------------------------------
 *
 * OtherName --
 *
 *	Looks the character set codeset up among those that Tcl names
 *	otherwise.
 *
 *	Returns Tcl's name of its encoding, or nullptr when it is not one
 *	of them.
 *
 *----------------------------------------------------------------------
 */

static const char *
OtherName(const char *codeset)
{
    for (const auto &entry : other_names) {
        if (strcmp(entry.codeset, codeset) == 0)
            return entry.encoding;
    }
    return nullptr;
}

/*
 *----------------------------------------------------------------------
 *
 * NamesCodeset --
 *
 *	Tells whether the Tcl encoding of the given name is the character
 *	set codeset: Tcl took the set by its name, or knows it under
 *	another.
 *
 *	Returns true when it is.
 *
 *----------------------------------------------------------------------
 */

static bool
NamesCodeset(const char *encoding, const char *codeset)
{
    if (NormalizedName(encoding) == NormalizedName(codeset))
        return true;
    const char *other = OtherName(codeset);
    return other != nullptr && strcmp(other, encoding) == 0;
}

/*
 *----------------------------------------------------------------------
 *
 * MatchSystemEncoding --
 *
 *	Compares Tcl's system encoding with the character set of the
 *	locale's LC_CTYPE, and makes it that set when Tcl has an encoding
 *	of it under another name.  Tcl decodes the environment with its
 *	system encoding as an interpreter is made, so this comes after
 *	Tcl_FindExecutable and before the first interpreter.  The system
 *	encoding is left as it is otherwise: it still reads and writes the
 *	bytes of names that the program is given (the home directory, the
 *	kit's path) as they are.
 *
 *	Returns the name of the encoding in which typed text can be written
 *	as the locale reads it: the system encoding where it is the
 *	locale's character set, "ascii" where it is not.  Where the locale
 *	cannot be set, the C library stays in the C locale and tells nothing
 *	of the user's character set: Tcl's own guess from the locale's name
 *	stands, and so the system encoding is returned.
 *
 *----------------------------------------------------------------------
 */

const char *
MatchSystemEncoding()
{
    if (setlocale(LC_CTYPE, "") == nullptr)
        return Tcl_GetEncodingName(nullptr);
    const char *codeset = nl_langinfo(CODESET);
    if (NamesCodeset(Tcl_GetEncodingName(nullptr), codeset))
        return Tcl_GetEncodingName(nullptr);
    /* Without Tcl's library directory only its built-in encodings exist. */
    const char *other = OtherName(codeset);
    if (other != nullptr && Tcl_SetSystemEncoding(nullptr, other) == TCL_OK)
        return Tcl_GetEncodingName(nullptr);
    return "ascii";
}
