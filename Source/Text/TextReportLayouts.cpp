// The six text report layouters: side by side, summary, interleaved, patch, CSV statistics and XML.
