// Taking values back: one object, everything from a record on, or all, and
// closing the holes that forgetting leaves in the value trail.
#pragma once

namespace sag {

struct EngineLayer;

// Keeps the first n records; n < 1 forgets every value, and n < 0 also says
// so (message 140).
void TruncateTrail(EngineLayer& p, int n);
// Forgets the object's values, leaving holes; mode 2 says so (message 145).
void ForgetObject(EngineLayer& p, int object, int mode);
// Forgets record `first` and every later one, listing their owners when
// `list` is set; the last record alone is one object's forget in `mode`.
void ForgetFrom(EngineLayer& p, int first, bool list, int mode);
// Forgets every concluded value, listing the objects when `list` is set.
void ForgetConclusions(EngineLayer& p, bool list);
// Closes the holes, keeping chains, marks and save points on their values;
// returns the new value count.
int CompactTrail(EngineLayer& p);
// The forget menu of the consultation menu; nothing while there are no
// values.
void ForgetMenu(EngineLayer& p);

}  // namespace sag
