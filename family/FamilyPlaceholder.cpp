// Keeps the edition libraries non-empty until the family layer lands.
