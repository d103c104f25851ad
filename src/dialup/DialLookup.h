#pragma once
// What the look-up of the phonebook entry before a dial found: the entry,
// no such entry, or a failure of the dial-up service. The caller tells the
// user about a failed look-up before it reports the dial's code.

enum class DialLookup { Found, EntryNotFound, Failed };
