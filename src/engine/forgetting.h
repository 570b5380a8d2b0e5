// Taking values back: one object, everything from a record on, or all, and
// closing the holes that forgetting leaves in the value trail.
#pragma once

namespace sag {

class Program;

// Keeps the first n records; n < 1 forgets every value, and n < 0 also says
// so (message 140).
void TruncateTrail(Program& p, int n);
// Forgets the object's values, leaving holes; mode 2 says so (message 145).
void ForgetObject(Program& p, int object, int mode);
// Forgets record `first` and every later one, listing their owners when
// `list` is set; the last record alone is one object's forget in `mode`.
void ForgetFrom(Program& p, int first, bool list, int mode);
// Forgets every concluded value, listing the objects when `list` is set.
void ForgetConclusions(Program& p, bool list);
// Closes the holes, keeping chains, marks and save points on their values;
// returns the new value count.
int CompactTrail(Program& p);
// The forget menu of the consultation menu; nothing while there are no
// values.
void ForgetMenu(Program& p);

}  // namespace sag
