-- The entrance's cards, made into build/examples/entrance/entrance.fdb when it is built.
-- ALLOWED 1 lets the card pass; a card not in the table is refused.
CREATE TABLE CARDS (
  NUM VARCHAR(20) NOT NULL PRIMARY KEY,
  HOLDER VARCHAR(60) NOT NULL,
  ALLOWED SMALLINT DEFAULT 1 NOT NULL
);
INSERT INTO CARDS (NUM, HOLDER, ALLOWED) VALUES ('12345678', 'Иван Петров', 1);
INSERT INTO CARDS (NUM, HOLDER, ALLOWED) VALUES ('23456789', 'Анна Смирнова', 1);
INSERT INTO CARDS (NUM, HOLDER, ALLOWED) VALUES ('99990000', 'Пропуск утерян', 0);
