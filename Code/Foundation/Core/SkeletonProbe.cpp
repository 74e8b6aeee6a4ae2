// Returns 1 on every call and neither reads nor changes state.
int SkeletonProbe() { return 1; }
