/*
 * codeset.h --
 *
 *	Matching Tcl's system encoding with the locale's character set, and
 *	the encoding in which text typed into the installer can be written
 *	as the locale reads it.
 */

#ifndef INSTALLER_CODESET_H
#define INSTALLER_CODESET_H

const char *MatchSystemEncoding();

#endif
