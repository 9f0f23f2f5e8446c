// Pieces of the system probes that tests reach directly, so that the
// arithmetic is checked without waiting for the sampler or a sensor.
#pragma once

// The fields after the process name of a /proc/<pid>/stat line (the name
// may hold blanks and ")"), or null when the line has no ")".
const char *stat_fields_after_name(const char *line);

// Major page faults (own + waited-for children) of a /proc/<pid>/stat line.
bool pagefault_count(const char *stat_line, double *count);

// The next smoothed page-fault figure from the counts of two samples.
int pagefault_next_figure(int old_figure, double previous_count, double count, double interval);

// Degrees from a raw sensor reading (millidegrees and the like): divided by
// 10 while above 200; 0 unless above 9.
int temperature_from_reading(long reading);
