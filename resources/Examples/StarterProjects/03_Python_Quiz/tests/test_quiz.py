from quiz import QUESTIONS, score


def test_all_correct_answers_score_full_marks():
    assert score([q.answer for q in QUESTIONS]) == len(QUESTIONS)


def test_wrong_and_missing_answers_score_nothing():
    assert score([-1] * len(QUESTIONS)) == 0
    assert score([]) == 0


def test_every_answer_is_one_of_the_choices():
    for question in QUESTIONS:
        assert 0 <= question.answer < len(question.choices)
