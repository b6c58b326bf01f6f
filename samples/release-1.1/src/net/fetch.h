int count_url(const char *url);
