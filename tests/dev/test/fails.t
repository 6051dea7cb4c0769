say hi

no such statement
