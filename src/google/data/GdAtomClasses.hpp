#pragma once

// Registers the Atom entry and feed classes and their elements with the
// object model's registry (by name, and the entry and feed bases as the
// classes of entries and feeds nothing else names). Repeatable.
void registerAtomClasses();
